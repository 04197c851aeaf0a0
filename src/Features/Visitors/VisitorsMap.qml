import QtQuick
import QtQuick.Controls
import Vantik.DesignSystem
import Vantik.Model
import Vantik.Visitors

// The world map of the visitors page with the counters over its top-leading corner, or, when
// the workspace has the map switched off, a hint in its place. Drag or the arrow keys pan,
// the wheel and + / - zoom, the round buttons zoom; a click on a dot selects its visitor.
Item {
    id: area
    objectName: "visitorsMap"

    required property VisitorsModel model
    // The camera jumps where it would fly.
    property bool reduceMotion: false
    readonly property alias map: mapView

    Rectangle {
        anchors.fill: parent
        color: AppPalette.dark ? Qt.darker(AppPalette.appBackground, 1.35) : Qt.tint(AppPalette.surface2, Qt.alpha(AppPalette.info, 0.08))
        visible: !area.model.map.disabled
    }

    VisitorsMapView {
        id: mapView
        objectName: "mapView"
        anchors.fill: parent
        visible: !area.model.map.disabled
        clip: true
        // With OpenGL the map draws through a renderer of its own, which goes with the page:
        // the window's renderer keeps the buffers of every batch it ever drew at their largest,
        // and the outline meshes would grow another of them at each visit.
        layer.enabled: GraphicsInfo.api !== GraphicsInfo.Software
        model: area.model
        reduceMotion: area.reduceMotion
        activeFocusOnTab: true
        landColor: AppPalette.dark ? Qt.lighter(AppPalette.elevated, 1.5) : AppPalette.surface
        borderColor: AppPalette.dark ? AppPalette.appBackground : AppPalette.lineStrong
        onlineColor: AppPalette.success
        selectedColor: AppPalette.brand
        Accessible.role: Accessible.Graphic
        Accessible.name: Texts.t("visitorsMapLabel")
        Accessible.focusable: true

        HoverHandler {
            id: hover
        }
        ToolTip {
            id: tip
            objectName: "pinTip"
            readonly property string hint: hover.hovered ? mapView.tooltipAt(hover.point.position.x, hover.point.position.y) : ""
            visible: hint !== ""
            text: hint
            x: hover.point.position.x + 12
            y: hover.point.position.y + 12
            // Places and pages come from the server: plain text.
            contentItem: AppText {
                text: tip.text
                size: 12
                color: AppPalette.text
            }
        }
        Rectangle {
            anchors.fill: parent
            color: "transparent"
            border.width: mapView.activeFocus ? 2 : 0
            border.color: Qt.alpha(AppPalette.brand, 0.5)
        }
    }

    Column {
        anchors.bottom: parent.bottom
        anchors.right: parent.right
        anchors.margins: 12
        spacing: 6
        visible: !area.model.map.disabled
        GlassButton {
            objectName: "zoomIn"
            text: "+"
            circular: true
            controlSize: ControlSize.Large
            ToolTip.text: Texts.t("visitorsZoomIn")
            ToolTip.visible: hovered
            Accessible.name: Texts.t("visitorsZoomIn")
            onClicked: mapView.zoomBy(1.5)
        }
        GlassButton {
            objectName: "zoomOut"
            text: "\u2212"
            circular: true
            controlSize: ControlSize.Large
            ToolTip.text: Texts.t("visitorsZoomOut")
            ToolTip.visible: hovered
            Accessible.name: Texts.t("visitorsZoomOut")
            onClicked: mapView.zoomBy(1 / 1.5)
        }
    }

    Rectangle {
        objectName: "mapHint"
        anchors.fill: parent
        visible: area.model.map.disabled
        color: AppPalette.surface
        Column {
            anchors.centerIn: parent
            spacing: 8
            width: Math.min(360, parent.width - 48)
            Symbol {
                anchors.horizontalCenter: parent.horizontalCenter
                name: "globe"
                size: 34
                color: AppPalette.text3
            }
            AppText {
                width: parent.width
                horizontalAlignment: Text.AlignHCenter
                wrapMode: Text.Wrap
                text: Texts.t("visitorsMapHint")
                size: 12.5
                color: AppPalette.text2
            }
        }
    }

    VisitorStats {
        anchors.top: parent.top
        anchors.left: parent.left
        anchors.margins: 12
        available: area.width - 24
        model: area.model
    }
}
