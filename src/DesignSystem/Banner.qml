import QtQuick
import QtQuick.Layouts
import Vantik.DesignSystem
import Vantik.Model

// A notice about the screen in front of the user: the severity's symbol and colour, an
// optional bold title, the message (at most 4 lines), an optional action button and an optional
// close button, on glass tinted with the severity colour. It never hides itself: the owner
// removes it in `closeAction`.
//
//   Banner {
//       Layout.fillWidth: true
//       severity: Severity.Warning
//       title: ...; message: ...
//       actionTitle: ...; action: () => model.retry()     // both, or no action button
//       closeAction: () => model.dismiss(notice)          // or no close button
//       closeTitle: ...                                   // a caption instead of the cross
//   }
Item {
    id: banner

    property int severity: Severity.Info
    property string title
    property string message
    // Undefined for no action button; an empty caption still shows one.
    property var actionTitle: undefined
    property var action: null
    property var closeAction: null
    // Set when closing does more than hide the notice (it discards): the button says it.
    property string closeTitle

    readonly property color tone: AppPalette[NoticeStyle.colorName(severity)]
    readonly property bool hasAction: actionTitle !== undefined && actionTitle !== null && typeof action === "function"

    implicitWidth: row.implicitWidth + 28
    implicitHeight: row.implicitHeight + 20

    Glass {
        anchors.fill: parent
        radius: 12
        tint: Qt.rgba(banner.tone.r, banner.tone.g, banner.tone.b, 0.18)
    }

    RowLayout {
        id: row
        anchors.fill: parent
        anchors.leftMargin: 14
        anchors.rightMargin: 14
        anchors.topMargin: 10
        anchors.bottomMargin: 10
        spacing: 10

        Symbol {
            objectName: "bannerSymbol"
            name: NoticeStyle.symbol(banner.severity)
            size: 15
            color: banner.tone
        }

        ColumnLayout {
            Layout.fillWidth: true
            spacing: 2
            visible: banner.title !== "" || banner.message !== ""

            AppText {
                id: titleText
                objectName: "bannerTitle"
                Layout.fillWidth: true
                visible: banner.title !== ""
                text: banner.title
                size: 12.5
                weight: Font.DemiBold
                wrapMode: Text.Wrap
            }
            AppText {
                id: messageText
                objectName: "bannerMessage"
                Layout.fillWidth: true
                visible: banner.message !== ""
                text: banner.message
                size: 12
                color: AppPalette.text2
                wrapMode: Text.Wrap
                maximumLineCount: 4
                elide: Text.ElideRight
            }
        }

        // At least 8 before the buttons; takes the rest when there is no text.
        Item {
            Layout.fillWidth: banner.title === "" && banner.message === ""
            Layout.minimumWidth: 8
            implicitWidth: 8
        }

        GlassButton {
            objectName: "bannerAction"
            visible: banner.hasAction
            // A hidden button leaves the accessible tree; a shown one is named by its title.
            Accessible.ignored: !visible
            Accessible.name: text
            text: banner.actionTitle === undefined || banner.actionTitle === null ? "" : banner.actionTitle
            controlSize: ControlSize.Small
            onClicked: banner.action()
        }

        BorderlessButton {
            objectName: "bannerClose"
            Accessible.name: banner.closeTitle !== "" ? banner.closeTitle : Texts.t("close")
            visible: typeof banner.closeAction === "function"
            Accessible.ignored: !visible
            symbol: banner.closeTitle !== "" ? "" : "xmark"
            text: banner.closeTitle
            symbolSize: banner.closeTitle !== "" ? 12 : 10
            weight: Font.DemiBold
            color: banner.closeTitle !== "" ? AppPalette.text2 : AppPalette.text3
            onClicked: banner.closeAction()
        }
    }
}
