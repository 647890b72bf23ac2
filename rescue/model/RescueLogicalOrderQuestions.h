#pragma once

// --- what other objects ask of the logical order and event descriptions -----
//
// Nothing is asked of these classes yet. When they land they bring the list
// reader of event descriptions, RescueObjectList::ReadEventDescrs, declared
// with the list's other named readers, and this header goes.
