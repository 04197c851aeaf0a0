import QtQuick
import Vantik.Shell
import Vantik.CallCenter

// The call center's list pane, built when the section is first shown.
CallCenterList {
    required property PageList host
    model: host.pages.callCenter
    reduceMotion: host.reduceMotion
}
