#pragma once

#include "core/RescueObject.h"
#include "core/RescueSideFile.h"

#include <cstdint>
#include <cstdio>
#include <string>
#include <unordered_map>

class RescueBlockUnit;
class RescueBlockUnitHorizonSurface;
class RescueGeometry;
class RescueIJSurface;
class RescueIOContext;
class RescueLogicalOrder;
class RescueNameValueTable;
class RescueObjectList;
class RescueObjectSet;
class RescueProperty;
class RescueReferenceSurface;
class RescueString;
class RescueSurface;
class cSetRescueWireframe;

// The root of a loaded model. It owns every top-level object list with its
// items, the name/value table, the colour-table list, the wireframe set and
// the logical order; it knows where its side files are and in which integer
// formats they were written, answers which object a (type code, id) pair
// names, and offers the finders by id that relinking uses.
//
// Objects held below as RescueObject* are owned and deleted through their
// virtual destructors. The coordinate system, its origin vertex and that
// vertex's coordinate systems are registered with the model and deleted
// through the registered-object set, never through CoordinateSystem.
class RescueModel : public RescueHistoryObject {
public:
    // Prepares every field for a model read from a file: the model takes the
    // context's next id, remembers the context and sets the context's
    // counter back to 1, so that the first record read also starts from id 1
    // before it reads its stored id. The main file's sections are read into
    // the prepared model by the reading constructor.
    explicit RescueModel(RescueIOContext& context);
    // The reading constructor: prepares the model as above, makes it the
    // context's CurrentModel and reads the main model file from the stream,
    // section by section in the file's fixed order, each section gated by
    // the version in the file's header (read here; the context's BinaryFlag
    // says which form the stream holds). A progress text is reported before
    // most sections. Sections are read only for versions 4 to 37, and the
    // read stops at the first section that leaves the stream failed; the
    // caller asks the context whether it did. The sections are read after
    // the preparing constructor has finished, so a message thrown by a
    // record reader destroys the partly read model before it leaves.
    RescueModel(RescueIOContext& context, FILE* stream);
    ~RescueModel() override;

    // 2, 50 and 1.
    int16_t IsA(int code) override;

    // --- registered objects ----------------------------------------------
    void RegisterObject(RescueObject* object);
    // Nothing when the set no longer exists (during the model's teardown).
    void UnregisterObject(RescueObject* object);

    // --- paths -----------------------------------------------------------
    // Copy the path (null clears it).
    void SetBasePath(const char* path);
    void SetSourcePath(const char* path);

    // --- side files ------------------------------------------------------
    // Copies the model's integer read formats into the context.
    void ApplyReadFormat();
    // Renames the file to its name followed by ".bak" when the context's
    // MakeBackups is exactly 1 and nothing of that name exists yet (the
    // oldest version stays the backup). Returns 1 when this call renamed
    // the file, 0 otherwise; a failed rename is not an error. The side-file
    // writers apply the same rule as the last step of a write.
    int16_t BackupFile(const char* name);
    // What the side-file frame needs of the model: its context, the form of
    // its main file and its integer read formats.
    RescueSideFileOwner SideFileOwner() const;
    // Where writers read data that is not in memory: the source path when it
    // is set, else the base path.
    const char* ReadBasePath() const;
    // True when the model is written to another place than it was read
    // from (a source path and a base path that differ): every side file its
    // records name must then be written there too.
    bool WritesElsewhere() const;
    // The same for one side file: also true when the newest file of this id
    // lies at another place than the base path, because this session wrote
    // it there (an edit saved at a new place, and the model then written
    // back where it came from): it must then be carried to the base path.
    bool WritesElsewhere(int id) const;

    // --- side files written in this session --------------------------------
    // A side file this model wrote whole in this session holds its newest
    // data, in the layout of the version it was written at (the context's
    // write version then), which need not be the version the model was read
    // at. Writers note each file they finish under the base path; readers
    // read a file in its layout, and record writers copy the newest file of
    // an id (the one last written in this session, else the source's) to
    // the base path, never an older one over it.
    void NoteSideFileWritten(int id, int version);
    // The version a side file's body is read in: the one it was last
    // written at in this session, else the model's read version.
    int SideFileVersion(const std::string& name) const;
    // Whether the base path holds the newest file of this id: the last one
    // written in this session, and still there.
    bool WroteHere(int id) const;
    // Where the newest data of the side file of this id lies when it is not
    // in memory: the base path the session last wrote it under (kept
    // absolute) while that file is still there, else the read base path
    // (ReadBasePath). The text lives until the next write of the id.
    const char* DataBasePath(int id) const;

    // --- relinking and the model wireframe file ----------------------------
    // Lets every object of the model resolve its stored ids, list by list in
    // a fixed order with a progress text before each ("Relinking units" ...
    // "Relinking global geometry property groups"). The defer options of
    // the context decide whether geometry, triplet and model-wireframe data
    // (DeferGeometryData 0) and property values (DeferPropertyData 0) are
    // loaded on the way; side files that fail leave their messages and the
    // pass goes on.
    void RelinkObjects();
    // Reads the model wireframe file (the base path followed by
    // ".wireframe") in place of a loaded wireframe; 1 when it was read. 0
    // without a base path, when the file does not open (silently), when its
    // header is not that of a wireframe file ("Not a Rescue Wireframe
    // File:" and the path) or its body is damaged, and when the main file
    // carried the wireframe (versions before 14): what is loaded then stays.
    int16_t LoadWireframe();
    // Reads the model wireframe file named from basePath: the whole body,
    // replacing a loaded wireframe once the header has proved good, or with
    // counterOnly non-zero only the revision counter. The body is read with
    // the model's integer formats and read version. A body that leaves the
    // stream failed is reported ("Damaged Rescue Wireframe File:" and the
    // path) and unloaded, and the answer is 0.
    int16_t ReadWireframeFile(const char* basePath, int16_t counterOnly);
    // The body of the model wireframe file, then RelinkWireframe (unless the
    // stream failed).
    void ReadWireframeBody(FILE* stream);
    // Marks the wireframe loaded and relinks the references into it.
    void RelinkWireframe();
    // Releases every wireframe object: the owners drop their stubs, the
    // wireframe set is replaced by an empty one.
    void UnloadWireframe();
    // Named by readers of side files that want the model to know them. The
    // model keeps no list of side-file names (they all follow from the base
    // path), so nothing is recorded.
    void AddFilePath(const char* path);

    // --- finders: the first match by object id, or null -------------------
    // While at least one pass lives, the finders of block units, block-unit
    // horizon surfaces, horizon and section IJ surfaces, geometries (with
    // their refinements), geometry properties and registered objects (and
    // FindObject through them), and the wireframe set's FindWireframe,
    // answer from an index of what they search (built at the first
    // question, in the finders' own order), in constant average time
    // instead of a walk over every list: relinking asks them once or twice
    // per surface, property group, geobody part, poly-line node and
    // time-step group. The lists must not change while a pass lives, except
    // the registered set and the wireframe set, whose indexes follow their
    // changes.
    class FinderPass {
    public:
        explicit FinderPass(RescueModel& model);
        ~FinderPass();
        FinderPass(const FinderPass&) = delete;
        FinderPass& operator=(const FinderPass&) = delete;

    private:
        RescueModel& model_;
    };

    // Any registered object with this id, whatever its class.
    RescueObject* FindRegisteredObject(int id);
    // Each finder below answers only an object of the class it names; an
    // object of another class with the id is passed over.
    RescueBlockUnit* FindBlockUnit(int id);
    RescueBlockUnitHorizonSurface* FindBlockUnitHorizonSurface(int id);
    RescueIJSurface* FindHorizonIJSurface(int id);
    RescueIJSurface* FindSectionIJSurface(int id);
    // The reference surfaces, then the block-unit horizon surfaces.
    RescueReferenceSurface* FindReferenceSurface(int id);
    // Horizon IJ surfaces, then section IJ surfaces.
    RescueIJSurface* FindIJSurface(int id);
    // Block-unit horizon surfaces, then sections.
    RescueSurface* FindSurface(int id);
    // Block-unit geometries, geobody-part geometries, then global
    // geometries; then the local grid refinements below them, in the same
    // order.
    RescueGeometry* FindGeometry(int id);
    // RescueGeometry::FindProperty on each global geometry in turn.
    RescueProperty* FindGeometryProperty(int id);

    // Resolves a reference that stores the class beside the id (history
    // links, wireframe owners, geobody surfaces). The answer is an object of
    // the class the code names, or null. Codes served by the context's id
    // registries answer only while a model is being opened.
    RescueObject* FindObject(int typeCode, int id);

    // The model's logical order; an empty one is made when the model has
    // none.
    RescueLogicalOrder* GetLogicalOrder();

    // --- fields, in the format's order -----------------------------------
    RescueString* ModelName = nullptr;        // owned; "Unnamed"
    RescueObject* CoordinateSystem = nullptr; // registered, not owned here
    RescueObjectList* Units = nullptr;
    RescueObjectList* Blocks = nullptr;
    RescueObjectList* Horizons = nullptr;
    RescueObjectList* Wellbores = nullptr;
    RescueObjectList* Sections = nullptr;
    cSetRescueWireframe* WireframeSet = nullptr; // owned
    RescueObjectList* ReferenceSurfaces = nullptr;
    RescueObjectList* Lookups = nullptr;
    RescueNameValueTable* NameValueTable = nullptr; // owned
    RescueObjectList* ModelPropertyGroups = nullptr;
    RescueObjectList* Histories = nullptr;
    RescueObjectList* Geobodies = nullptr;
    RescueObjectList* EventDescriptions = nullptr;
    RescueObjectList* FaultIntersections = nullptr;
    RescueObjectList* Reservoirs = nullptr;
    RescueObjectList* GlobalGeometries = nullptr;
    RescueObjectList* GlobalGeometryPropertyGroups = nullptr;
    RescueObjectSet* RegisteredObjects = nullptr; // owned set; members deleted through it
    RescueLogicalOrder* LogicalOrder = nullptr;   // owned
    char* BasePath = nullptr;                     // owned; path of the main model file
    char* SourcePath = nullptr;                   // owned; set only by callers
    int16_t BinaryFlag = 0;
    int32_t ReadVersion = 37;
    int32_t WriteVersion = 37;
    int32_t WireframeRevision = 0;
    RescueObject* ColorTables = nullptr; // owned
    int16_t LoadPropertiesAtRelink = 0;
    int16_t LoadGeometryAtRelink = 0;
    int16_t WireframeLoaded = 0;
    RescueIOContext* IOContext = nullptr; // not owned
    float Rotation = 0.0f;
    int32_t PropertiesId = 0;
    int32_t UnsignedWidth = 4;
    int16_t UnsignedSwap = 1;
    int32_t IntWidth = 4;
    int16_t IntSwap = 1;

private:
    struct FinderIndex;
    FinderIndex* finderIndex_ = nullptr; // while a FinderPass lives
    int finderPasses_ = 0;
    // Side files written in this session, by name (a relative one made
    // absolute): the version each was last written at.
    std::unordered_map<std::string, int> writtenSideFiles_;
    // By id: the base path (made absolute) its side file was last written
    // under in this session.
    std::unordered_map<int, std::string> newestPlaces_;
};
