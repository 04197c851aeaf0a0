import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Vantik.DesignSystem

// One step of the page journey: a dot on the rail (green for the page open now) with the line
// down to the next step, the step's label, the page title, the short address and its age.
Item {
    id: step

    required property string label
    required property var url
    required property string urlText
    required property var title
    required property var agoText
    required property bool current
    property bool last: false

    objectName: "visitStep"
    implicitHeight: texts.implicitHeight + 14
    implicitWidth: 14 + 12 + texts.implicitWidth
    Accessible.role: Accessible.ListItem
    Accessible.name: label + ": " + (title ? ServerText.line(title) + ", " : "") + ServerText.line(urlText)

    Rectangle {
        visible: !step.last
        x: LayoutMirroring.enabled ? parent.width - 8 : 6
        y: 14
        width: 2
        height: parent.height - 14
        color: AppPalette.line
    }
    Rectangle {
        x: LayoutMirroring.enabled ? parent.width - 12 : 2
        y: 4
        width: 10
        height: 10
        radius: 5
        color: step.current ? AppPalette.success : AppPalette.brand
    }
    ColumnLayout {
        id: texts
        anchors.left: parent.left
        anchors.right: parent.right
        anchors.leftMargin: 26
        spacing: 1
        AppText {
            Layout.fillWidth: true
            text: step.label
            size: 11
            weight: Font.DemiBold
            color: step.current ? AppPalette.success : AppPalette.text3
        }
        AppText {
            Layout.fillWidth: true
            visible: !!step.title
            text: ServerText.lines(step.title ?? "")
            size: 13
            weight: Font.DemiBold
            wrapMode: Text.Wrap
        }
        AppText {
            objectName: "stepAddress"
            Layout.fillWidth: true
            text: ServerText.line(step.urlText)
            size: 12
            color: AppPalette.text2
            elide: Text.ElideMiddle
            maximumLineCount: 1
            LayoutMirroring.enabled: false
            horizontalAlignment: AppEnvironment.rightToLeft ? Text.AlignRight : Text.AlignLeft
            HoverHandler {
                id: addressHover
            }
            ToolTip {
                visible: addressHover.hovered && !!step.url
                text: ServerText.lines(step.url ?? "")
                // The address is the visitor's: plain text.
                contentItem: AppText {
                    text: ServerText.lines(step.url ?? "")
                    size: 12
                    color: AppPalette.text
                }
            }
        }
        AppText {
            Layout.fillWidth: true
            visible: !!step.agoText
            text: step.agoText ?? ""
            size: 11
            color: AppPalette.text3
        }
    }
}
