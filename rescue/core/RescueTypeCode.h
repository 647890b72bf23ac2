#pragma once

// The type code of every class derived from RescueObject. The numbers are
// stored in files beside object ids wherever the class of a referenced
// object can vary (history links, wireframe owners, geobody surfaces), so
// they never change. Codes marked abstract are never an object's own code.
// 22, 54, 62 and 69 are assigned to nothing; 66 is a poly-line node kind of
// wireframe files without a class of its own.
enum RescueTypeCode : int {
    RescueTypeObject = 1,
    RescueTypeModel = 2,
    RescueTypeBlock = 3,
    RescueTypeUnit = 4,
    RescueTypeHorizon = 5,
    RescueTypeSection = 6,
    RescueTypeBlockUnit = 7,
    RescueTypeBlockUnitSide = 8,
    RescueTypeProperty = 9,
    RescueTypePropertyGroup = 10,
    RescueTypeBlockUnitHorizonSurface = 11,
    RescueTypeWellbore = 12,
    RescueTypeWellboreProperty = 13,
    RescueTypeGrid = 14,
    RescueTypeGridAxis = 15,
    RescueTypeArray = 16, // abstract
    RescueTypeTripletArray = 17,
    RescueTypeCoordinateSystemAxis = 18,
    RescueTypeVertex = 19,
    RescueTypeCoordinateSystem = 20,
    RescueTypeSurface = 21, // abstract
    RescueTypeTrimVertex = 23,
    RescueTypeEdgeSet = 24,
    RescueTypeTrimEdge = 25,
    RescueTypePolyLine = 26,
    RescueTypePolyLineNode = 27,
    RescueTypePolyLineNodeUV = 28,
    RescueTypeGeometry = 29,
    RescueTypeSurfaceCell = 30,
    RescueTypeWellboreSampling = 31,
    RescueTypeWellboreSurface = 32,
    RescueTypeWellboreCell = 33,
    RescueTypeReferenceSurface = 34,
    RescueTypeLookup = 35,
    RescueTypeLookupItem = 36, // abstract
    RescueTypeLookupString = 37,
    RescueTypeLookupTable = 38,
    RescueTypeArrayDouble = 39, // no objects; known to the browser only
    RescueTypeArrayByte = 40,
    RescueTypeArrayShort = 41,
    RescueTypeTrimLoop = 42,
    RescueTypeArrayFloat = 43,
    RescueTypeMacroVolume = 44,
    RescueTypeModelPropertyGroup = 45,
    RescueTypeTimeStepGroup = 46,
    RescueTypeBitArray = 47,
    RescueTypeColor = 48,
    RescueTypeHistory = 49,
    RescueTypeHistoryObject = 50, // abstract
    RescueTypeArray2dVector = 51,
    RescueTypeArray3dVector = 52,
    RescueTypeColorTable = 53,
    RescueTypeGeobody = 55,
    RescueTypeGeobodyPart = 56,
    RescueTypeGeobodySurface = 57,
    RescueTypeGeobodyVolume = 58,
    RescueTypeSurfaceToGrid = 59,
    RescueTypePolyLineNodeBUG = 60,
    RescueTypeIJSurface = 61,
    RescueTypeEventDescr = 63,
    RescueTypeLogicalOrder = 64,
    RescueTypeFaultIntersection = 65,
    RescueTypePolyLineNodeKind66 = 66, // wireframe-file node kind, no class
    RescueTypeWireframeStub = 67,
    RescueTypePolyLineStub = 68,
    RescueTypeTrimVertexStub = 70,
    RescueTypeEdgeSetStub = 71,
    RescueTypeTrimLoopStub = 72,
    RescueTypeWireframe = 73,
    RescueTypeWireframeOwner = 74, // abstract
    RescueTypeArrayInt = 75,
    RescueTypeGeometryUnit = 76,
    RescueTypeReservoir = 77,
    RescueTypeQuadrupletArray = 78,
    RescueTypePolyLineNodeUVT = 79,
    RescueTypeStairSteppedFault = 80,
    RescueTypeLogicalOrderEntry = 81, // abstract
    RescueTypeDataContainer = 82,
};
