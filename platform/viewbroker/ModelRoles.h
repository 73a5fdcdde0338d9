#pragma once
// Item data roles of the UI data controller's models, and the kinds of row
// under ROLE_NODE_TYPE. A row answers -1 under an id role it has no id for.
namespace ViewBroker {

enum ModelRole {
    ROLE_CHECK_STATE_STORE = 360, // where a checkable model keeps a row's check state
    ROLE_HEADER_CHECKABLE = 386,  // of a header section: true gives it a box that ticks every row
    ROLE_NODE_TYPE = 657,         // what the row is: a NodeType
    ROLE_GROUP_ID = 666,          // the group (area) id of a group row
    ROLE_CAMERA_ID = 676,         // the camera id of a camera row
    ROLE_DEVICE_GUID = 715,       // the device GUID of a device row, as text
    ROLE_TOOL_DEVICE = 1179,      // of a device row: "1" when the device tools offer it, else "0"
};

enum NodeType {
    NODE_GROUP = 1,
    NODE_CAMERA = 6,
    NODE_DEVICE = 90,
};

} // namespace ViewBroker
