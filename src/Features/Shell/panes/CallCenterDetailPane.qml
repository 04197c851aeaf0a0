import QtQuick
import Vantik.Shell
import Vantik.Model
import Vantik.CallCenter

// The call center's detail pane, built when the section is first shown.
CallCenterDetail {
    required property PageDetail host
    model: host.pages.callCenter
    coordinator: CallCoordinator
    dockedCall: host.dockedCall
    reduceMotion: host.reduceMotion
}
