# Fails when a fuzz target or one of its headers makes a context of its
# own (RescueIOContext) rather than a FuzzContext, which carries the small
# per-array limits, and when FuzzInput.h misses one of those limits. Run as
# a CTest:
#   cmake -DFUZZ_DIR=<fuzz source directory> -P CheckContexts.cmake
# The scan is tried first on lines it must and must not flag, so that a
# scan that finds nothing cannot pass for a clean tree.

# A context object by declaration, new, make_unique or a temporary.
set(own_context
    "RescueIOContext[ \t]+[A-Za-z_][A-Za-z0-9_]*[ \t]*[;({,=[]|new[ \t]+RescueIOContext|<[ \t]*RescueIOContext[ \t]*>|RescueIOContext[({]")

function(scan text result)
    # Comments go first; the matches are the scan's result (a line's own
    # semicolons make no list entries of their own that matter here).
    string(REGEX REPLACE "//[^\n]*" "" code "${text}")
    string(REGEX MATCHALL "${own_context}" found "${code}")
    set(${result} "${found}" PARENT_SCOPE)
endfunction()

foreach(line "    RescueIOContext context;" "RescueIOContext a, b;"
             "auto c = std::make_unique<RescueIOContext>();" "auto* c = new RescueIOContext;"
             "RescueIOContext again{};")
    scan("${line}" hit)
    if(NOT hit)
        message(FATAL_ERROR "the scan misses an own context: ${line}")
    endif()
endforeach()
foreach(line "    FuzzContext context;" "void Read(RescueIOContext& context, FILE* f);"
             "class FuzzContext : public RescueIOContext {" "RescueIOContext* c = nullptr;"
             "// a RescueIOContext context; in a comment")
    scan("${line}" hit)
    if(hit)
        message(FATAL_ERROR "the scan flags a line without an own context: ${line}")
    endif()
endforeach()

file(GLOB sources "${FUZZ_DIR}/fuzz_*.cpp" "${FUZZ_DIR}/Fuzz*.h")
if(NOT sources)
    message(FATAL_ERROR "no fuzz sources in ${FUZZ_DIR}")
endif()
set(failed "")
foreach(source IN LISTS sources)
    file(READ "${source}" text)
    scan("${text}" hit)
    if(hit)
        get_filename_component(name "${source}" NAME)
        string(APPEND failed "\n  ${name}: ${hit}")
    endif()
endforeach()
if(failed)
    message(FATAL_ERROR "fuzz targets make their own context (use FuzzContext):${failed}")
endif()

# FuzzInput.h gives a context all of the small limits wherever it gives it
# one: each limit is set from its fuzz constant as often as the per-array
# limit is, and that at least once (the FuzzContext and the form applied).
file(READ "${FUZZ_DIR}/FuzzInput.h" input)
string(REGEX REPLACE "//[^\n]*" "" input "${input}")
set(counts "")
foreach(limit MaxArrayBytes MaxReadBytes MaxUnshapedArrayBytes)
    string(REGEX MATCHALL "[^A-Za-z]${limit}[ \t]*=[ \t]*kFuzz${limit}" set "${input}")
    list(LENGTH set n)
    list(APPEND counts ${n})
    if(NOT DEFINED first_count)
        set(first_count ${n})
    endif()
    if(n EQUAL 0 OR NOT n EQUAL first_count)
        message(FATAL_ERROR "FuzzInput.h sets ${limit} from kFuzz${limit} ${n} times, "
                            "the per-array limit ${first_count} times")
    endif()
endforeach()

list(LENGTH sources count)
string(JOIN ", " counts ${counts})
message(STATUS "${count} fuzz sources make every context as a FuzzContext; "
               "FuzzInput.h sets each small limit (${counts} times)")
