#include "VantixTree.h"

#include "core/RescueIOContext.h"
#include "core/RescueObjectList.h"
#include "core/RescueString.h"
#include "model/RescueModel.h"

void VantixTree::RebuildTree() {
    DeleteAllItems();
    const wxTreeItemId root = AddRoot("Root");
    if (context != nullptr) AddContextItem(root, context);
    if (model != nullptr) AddModelItem(root, model);
}

void VantixTree::AddContextItem(const wxTreeItemId& parent, RescueIOContext* of) {
    AppendItem(parent, "Context", -1, -1, new VantixTreeItemData("Context", of));
}

void VantixTree::AddModelItem(const wxTreeItemId& parent, RescueModel* of) {
    const wxTreeItemId item = AppendObjectItem(parent, "Model", of->ModelName, of);
    Expand(item);
}
