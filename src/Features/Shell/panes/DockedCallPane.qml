import QtQuick
import Vantik.Model
import Vantik.Shell
import Vantik.Calls

// The docked call's panel, read with the first docked call.
DockedCallPanel {
    required property PageDetail host
    required property Item slot
    call: slot.call
    coordinator: CallCoordinator
    reduceMotion: host.reduceMotion
}
