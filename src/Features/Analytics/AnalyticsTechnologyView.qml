import QtQuick
import QtQuick.Layouts
import Vantik.DesignSystem
import Vantik.Analytics
import Vantik.Model

// Visits by device type, operating system and browser: three cards in as many columns of at
// least 296 points as fit.
GridLayout {
    id: view
    objectName: "technologyReport"

    required property AnalyticsModel model
    readonly property color tint: AnalyticsLook.tint("technology", AppPalette.dark)

    columns: Math.max(1, Math.floor((width + 16) / (296 + 16)))
    columnSpacing: 16
    rowSpacing: 16

    Repeater {
        model: [{
                "key": "device",
                "title": "waDevice",
                "icon": "laptopcomputer.and.iphone",
                "rows": view.model.deviceRows
            }, {
                "key": "os",
                "title": "waOs",
                "icon": "gearshape.2",
                "rows": view.model.osRows
            }, {
                "key": "browser",
                "title": "waBrowser",
                "icon": "safari",
                "rows": view.model.browserRows
            }]

        AnalyticsCard {
            required property var modelData
            objectName: "tech-" + modelData.key
            Layout.fillWidth: true
            Layout.minimumWidth: 296
            Layout.preferredWidth: 1
            Layout.alignment: Qt.AlignTop
            title: Texts.t(modelData.title)
            icon: modelData.icon
            tint: view.tint
            BarList {
                rows: modelData.rows
                loading: !modelData.rows.present
                unit: Texts.t("waVisitsUnit")
                tint: view.tint
                accessibleName: Texts.t(modelData.title)
            }
        }
    }
}
