import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import QtQuick.Templates as T
import Vantik.DesignSystem
import Vantik.Model

// The filter bar under the search field: online only, in chat only, the country, and whether
// the list asks for offline visitors too. Every control writes the model.
ColumnLayout {
    id: bar
    objectName: "visitorFilters"

    required property VisitorsModel model
    // The switch's knob jumps rather than slides while the desktop asks for less motion.
    property bool reduceMotion: false

    spacing: 8

    RowLayout {
        Layout.fillWidth: true
        spacing: 6

        FilterToggle {
            objectName: "filterOnline"
            text: Texts.t("visitorsFilterOnline")
            checked: bar.model.onlineOnly
            // The model decides; the button shows what it holds (filters also clear elsewhere).
            onToggled: {
                bar.model.onlineOnly = checked;
                checked = Qt.binding(() => bar.model.onlineOnly);
            }
        }
        FilterToggle {
            objectName: "filterChat"
            text: Texts.t("visitorsFilterChat")
            checked: bar.model.chatOnly
            // The model decides; the button shows what it holds (filters also clear elsewhere).
            onToggled: {
                bar.model.chatOnly = checked;
                checked = Qt.binding(() => bar.model.chatOnly);
            }
        }
        T.Button {
            id: countryButton
            objectName: "filterCountry"
            readonly property string chosenText: bar.model.country === "" ? Texts.t("visitorsAllCountries") : chosenLabel.text
            hoverEnabled: true
            Accessible.role: Accessible.ComboBox
            Accessible.name: Texts.t("visitorsFilterCountry") + ": " + chosenText
            ToolTip.visible: hovered
            ToolTip.text: Texts.t("visitorsFilterCountry")
            implicitHeight: 24
            implicitWidth: Math.min(200, countryRow.implicitWidth + 20)
            leftPadding: 10
            rightPadding: 8
            onClicked: countryPopup.open()

            // The chosen country's entry text, read from its row.
            Repeater {
                model: bar.model.countries
                delegate: Item {
                    required property string code
                    required property string name
                    required property string flag
                    visible: false
                    Binding {
                        when: code === bar.model.country
                        target: chosenLabel
                        property: "text"
                        value: flag !== "" ? flag + " " + ServerText.name(name) : ServerText.name(name)
                    }
                }
            }
            QtObject {
                id: chosenLabel
                property string text
            }

            contentItem: RowLayout {
                id: countryRow
                spacing: 4
                AppText {
                    Layout.fillWidth: true
                    text: countryButton.chosenText
                    size: 12.5
                    elide: Text.ElideRight
                    maximumLineCount: 1
                }
                Symbol {
                    name: "chevron.down"
                    size: 9
                    color: AppPalette.text2
                }
            }
            background: Rectangle {
                radius: 6
                color: countryButton.hovered ? AppPalette.hover : AppPalette.surface
                border.width: 1
                border.color: AppPalette.lineStrong
            }

            AppPopup {
                id: countryPopup
                y: countryButton.height + 4
                width: 240
                height: Math.min(320, countryList.contentHeight + 16)
                padding: 8

                ListView {
                    id: countryList
                    objectName: "countryList"
                    anchors.fill: parent
                    clip: true
                    model: bar.model.countries
                    Accessible.role: Accessible.List
                    Accessible.name: Texts.t("visitorsFilterCountry")
                    header: CountryChoice {
                        width: ListView.view.width
                        objectName: "country-all"
                        label: Texts.t("visitorsAllCountries")
                        chosen: bar.model.country === ""
                        onClicked: {
                            bar.model.country = "";
                            countryPopup.close();
                        }
                    }
                    delegate: CountryChoice {
                        required property string code
                        required property string name
                        required property string flag
                        required property bool chosen
                        width: ListView.view.width
                        objectName: "country-" + code
                        label: flag !== "" ? flag + " " + ServerText.name(name) : ServerText.name(name)
                        onClicked: {
                            bar.model.country = code;
                            countryPopup.close();
                        }
                    }
                }
            }
        }
        Item {
            Layout.fillWidth: true
        }
    }

    Switch {
        id: offline
        objectName: "includeOffline"
        Layout.fillWidth: true
        padding: 0
        checked: bar.model.includeOffline
        text: Texts.t("visitorsIncludeOffline")
        Accessible.name: text
        onToggled: {
            bar.model.setIncludeOffline(checked);
            checked = Qt.binding(() => bar.model.includeOffline);
        }
        indicator: Rectangle {
            x: offline.mirrored ? offline.width - width : 0
            anchors.verticalCenter: parent.verticalCenter
            implicitWidth: 32
            implicitHeight: 18
            radius: 9
            color: offline.checked ? AppPalette.brand : AppPalette.elevated
            border.width: offline.checked ? 0 : 1
            border.color: AppPalette.lineStrong
            Rectangle {
                x: offline.checked !== offline.mirrored ? parent.width - width - 2 : 2
                anchors.verticalCenter: parent.verticalCenter
                width: 14
                height: 14
                radius: 7
                color: "white"
                border.width: 1
                border.color: Qt.alpha("black", 0.12)
                Behavior on x {
                    objectName: "knobSlide"
                    enabled: !bar.reduceMotion
                    NumberAnimation { duration: 120 }
                }
            }
        }
        contentItem: AppText {
            text: offline.text
            size: 12.5
            leftPadding: offline.mirrored ? 0 : offline.indicator.width + 6
            rightPadding: offline.mirrored ? offline.indicator.width + 6 : 0
            verticalAlignment: Text.AlignVCenter
        }
    }
}
