#include "VantixTree.h"

#include "PropertySet.h"

#include "core/RescueIOContext.h"
#include "core/RescueString.h"
#include "model/RescueModel.h"

#include <wx/log.h>

void VantixTree::ShowItemProperties(const wxTreeItemId& item) {
    if (!item.IsOk()) return;
    const auto* data = dynamic_cast<VantixTreeItemData*>(GetItemData(item));
    if (data == nullptr) return;
    const wxString label = data->GetLabel();
    if (RescueObject* object = data->GetObject()) {
        if (object->TypeCode() == RescueTypeModel) {
            if (auto* m = dynamic_cast<RescueModel*>(object)) {
                DescribeModel(m);
                return;
            }
        }
        ClearProperties(label);
    } else if (data->GetContext() != nullptr) {
        DescribeContext(data->GetContext());
    } else {
        wxLogStatus("No object found for this %s", label);
        ShowProperties(PropertySet());
    }
}

void VantixTree::DescribeModel(RescueModel* of) {
    PropertySet set;
    set.AddProperty("ModelName", *of->ModelName);
    set.AddProperty("Rotation", of->Rotation);
    ShowProperties(set);
}

void VantixTree::DescribeContext(RescueIOContext* of) {
    PropertySet set;
    set.AddProperty("BinaryFlag", of->BinaryFlag != 0);
    set.AddProperty("ReadFileVersion", of->ReadFileVersion);
    set.AddProperty("FileVersion", of->FileVersion);
    set.AddProperty("LibraryVersion", RescueLibraryVersion());
    set.AddProperty("LibrarySubVersion", RescueLibrarySubVersion());
    ShowProperties(set);
}
