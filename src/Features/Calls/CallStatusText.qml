import QtQuick
import Vantik.DesignSystem
import Vantik.Model
import Vantik.Calls

// The one-line status of a call: its phase, or the running clock once the visitor was seen
// (the shared CallClock, so every status line of the call ticks in step). Monospaced digits
// keep its width from second to second.
AppText {
    id: status

    property LiveCall call

    readonly property bool clock: {
        const watched = [call ? call.phase : 0, call ? call.connectedAt : null, call ? call.reconnecting : false]
        return call !== null && CallLook.statusKeyOf(call) === ""
    }
    text: {
        const watched = [AppEnvironment.language, call ? call.phase : 0, call ? call.connectedAt : null,
                         call ? call.reconnecting : false]
        return call ? CallLook.statusText(call, clock ? CallClock.elapsed : 0) : ""
    }
    color: {
        const watched = [call ? call.phase : 0, call ? call.connectedAt : null, call ? call.reconnecting : false]
        return CallLook.statusColor(call)
    }
    elide: Text.ElideRight
    maximumLineCount: 1
}
