import QtQuick
import QtQuick.Layouts
import Vantik.DesignSystem
import Vantik.Model
import Vantik.Shell

// The floating cards of calls that want the operator: the call a colleague handed over above
// the call that rings, both at the trailing edge, 12 apart; nothing when neither exists.
ColumnLayout {
    id: stack

    // The application model (AppModel), from the shell's root view.
    required property AppModel app

    readonly property alias cards: cards
    // The desktop's reduce-motion setting: the ring stands still.
    property bool reduceMotion: false

    spacing: 12

    CallCards {
        id: cards
        app: stack.app
    }

    // Each card's file is read when its first call comes, not with the window; once made it stays.
    LateCard {
        wanted: cards.handed
        file: "HandedCallCard.qml"
        initial: ({
                objectName: "handedCard",
                app: stack.app,
                cards: cards,
                reduceMotion: Qt.binding(() => stack.reduceMotion)
            })
    }
    LateCard {
        wanted: cards.ringing
        file: "RingingCallCard.qml"
        initial: ({
                cards: cards,
                reduceMotion: Qt.binding(() => stack.reduceMotion)
            })
    }

    component LateCard: Loader {
        required property bool wanted
        required property string file
        property var initial
        Layout.alignment: Qt.AlignRight
        active: wanted
        visible: wanted
        function make() {
            if (active && status === Loader.Null)
                setSource(Qt.resolvedUrl(file), initial);
        }
        onActiveChanged: make()
        Component.onCompleted: make()
        // Once made it stays: the binding goes.
        onLoaded: active = true
    }
}
