import QtQuick
import Vantik.Model
import Vantik.Calls

// The desk's two panes with the call views' docked panel in the detail pane's seam, as the
// shell fills it.
CallDeskHost {
    dockedCall: Component {
        DockedCallPanel {
            coordinator: CallCoordinator
        }
    }
}
