#pragma once

// --- what other objects ask of a geobody -------------------------------------
//
// Nothing is asked of geobodies yet (a property asks a geometry for its
// geobody part: geometry/RescueGeometryQuestions.h). When the geobody
// classes land they bring their list reader, RescueObjectList::ReadGeobodies,
// declared with the list's other named readers, and this header goes.
