import QtQuick
import QtQuick.Layouts
import Vantik.DesignSystem
import Vantik.Login

// The brand column of the wide sign-in layout: the brand gradient with two faint circles,
// clipped to a rounded rectangle, and the product name, tagline and three highlights, scaled
// down when the window is too short for them.
Item {
    id: panel

    Canvas {
        id: art
        anchors.fill: parent
        readonly property var stops: AppPalette.brandPanel
        onStopsChanged: requestPaint()
        onWidthChanged: requestPaint()
        onHeightChanged: requestPaint()
        onPaint: {
            const ctx = getContext("2d");
            ctx.reset();
            const r = 22;
            ctx.beginPath();
            ctx.roundedRect(0, 0, width, height, r, r);
            ctx.closePath();
            ctx.clip();
            const g = ctx.createLinearGradient(0, 0, width, height);
            for (const s of stops)
                g.addColorStop(s.position, s.color);
            ctx.fillStyle = g;
            ctx.fillRect(0, 0, width, height);
            ctx.fillStyle = Qt.rgba(1, 1, 1, 0.09);
            ctx.beginPath();
            ctx.arc(width / 2 + 180, height / 2 - 240, 210, 0, 2 * Math.PI);
            ctx.fill();
            ctx.fillStyle = Qt.rgba(1, 1, 1, 0.07);
            ctx.beginPath();
            ctx.arc(width / 2 - 200, height / 2 + 260, 150, 0, 2 * Math.PI);
            ctx.fill();
        }
    }

    Item {
        id: holder
        anchors.fill: parent
        clip: true

        ColumnLayout {
            id: content
            objectName: "brandContent"
            anchors.centerIn: parent
            width: Math.min(460, holder.width)
            spacing: 28
            scale: implicitHeight > holder.height ? 0.82 : 1

            BrandMark {
                Layout.leftMargin: 44
                Layout.topMargin: 44
                size: 72
                shadowColor: "black"
                shadowOpacity: 0.25
                shadowRadius: 14
                shadowY: 8
            }
            ColumnLayout {
                Layout.leftMargin: 44
                Layout.rightMargin: 44
                Layout.fillWidth: true
                spacing: 10

                AppText {
                    Layout.fillWidth: true
                    text: Texts.t("appName")
                    size: 34
                    weight: Font.Bold
                    color: "white"
                    wrapMode: Text.Wrap
                }
                AppText {
                    Layout.fillWidth: true
                    text: Texts.t("desktopTagline")
                    size: 16
                    color: LoginInk.tagline
                    wrapMode: Text.Wrap
                }
            }
            ColumnLayout {
                Layout.leftMargin: 44
                Layout.rightMargin: 44
                Layout.bottomMargin: 44
                Layout.fillWidth: true
                spacing: 14

                Repeater {
                    model: [["loginFeatureInbox", "bubble.left.and.bubble.right.fill"], ["loginFeatureAi", "sparkles"], ["loginFeatureCalls", "phone.fill"]]

                    RowLayout {
                        required property var modelData
                        Layout.fillWidth: true
                        spacing: 12

                        Rectangle {
                            implicitWidth: 34
                            implicitHeight: 34
                            radius: 9
                            color: Qt.rgba(1, 1, 1, 0.15)

                            Symbol {
                                anchors.centerIn: parent
                                name: modelData[1]
                                size: 14
                                color: "white"
                            }
                        }
                        AppText {
                            Layout.fillWidth: true
                            text: Texts.t(modelData[0])
                            size: 14
                            color: LoginInk.feature
                            wrapMode: Text.Wrap
                        }
                    }
                }
            }
        }
    }
}
