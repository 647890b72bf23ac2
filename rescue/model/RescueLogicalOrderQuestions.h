#pragma once

// --- what other objects ask of the logical order and event descriptions -----
//
// Nothing is asked of these classes yet. When they land they bring the list
// reader of event descriptions, RescueObjectList::ReadEventDescrs, declared
// with the list's other named readers, and this header goes.

#include <cstdio>

class RescueIOContext;
class RescueModel;
class RescueObject;
class RescueObjectList;

// The list reader of event descriptions (RescueObjectList::ReadEventDescrs
// once the class lands). Until then a list that holds records is refused
// with "Event descriptions cannot be read yet." and the stream failure.
void RescueReadEventDescrList(RescueObjectList& list, RescueIOContext& context, FILE* stream);

// The stored logical order of a main file of version 30 or later
// (RescueLogicalOrder (model, stream)), and the order built from the
// model's units, horizons and event descriptions for older files
// (RescueLogicalOrder::BuildFromModel on a new order); each returns the new
// order, which the model owns. Until the class lands the stored record is
// read and dropped (its entries can name nothing, since no unit, horizon or
// event description can be read yet) and both answer null.
RescueObject* RescueReadLogicalOrder(RescueModel& model, FILE* stream);
RescueObject* RescueBuildLogicalOrder(RescueModel& model);
