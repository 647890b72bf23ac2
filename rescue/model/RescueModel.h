#pragma once

#include "core/RescueObject.h"

#include <cstdint>

class RescueIOContext;
class RescueLogicalOrder;
class RescueNameValueTable;
class RescueObjectList;
class RescueObjectSet;
class RescueString;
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
    // Moves the file aside to its name followed by ".bak" before a rewrite,
    // when the context's MakeBackups is exactly 1 and nothing of that name
    // exists yet (the oldest version stays the backup). Returns 1 when this
    // call moved the file, 0 otherwise; a failed move is not an error.
    int16_t BackupFile(const char* name);

    // --- finders: the first match by object id, or null -------------------
    // Any registered object with this id, whatever its class.
    RescueObject* FindRegisteredObject(int id);
    RescueObject* FindBlockUnit(int id);
    RescueObject* FindBlockUnitHorizonSurface(int id);
    RescueObject* FindHorizonIJSurface(int id);
    RescueObject* FindSectionIJSurface(int id);
    // The reference surfaces, then the block-unit horizon surfaces.
    RescueObject* FindReferenceSurface(int id);
    // Horizon IJ surfaces, then section IJ surfaces.
    RescueObject* FindIJSurface(int id);
    // Block-unit horizon surfaces, then sections.
    RescueObject* FindSurface(int id);
    // Block-unit geometries, geobody-part geometries, then global geometries.
    RescueObject* FindGeometry(int id);
    RescueObject* FindGeometryProperty(int id);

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
};
