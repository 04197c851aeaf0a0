import QtQuick
import QtQuick.Layouts
import Vantik.DesignSystem

// Fills one placement ("inbox_list", "contacts_list", "colleagues_list", "chat_empty",
// "settings") with the campaign the engagement service offers for it, or with nothing (no
// space at all). The card shows the picture disc, the "adTag" chip, title, body, a close button
// for dismissible campaigns and a link button that opens only https links.
//
// The engagement service (AppEnvironment.engagement unless given) answers campaignCard(placement)
// with a campaign or null, hides one with dismissCard(campaign), and signals campaignsChanged() when its
// answers may differ. A campaign is an object with the fields the card reads:
//   { id, title, body, ctaLabel, ctaUrl, imageUrl, dismissible }
//
//   CampaignCard { Layout.fillWidth: true; placement: "inbox_list" }
Item {
    id: card

    property string placement
    property QtObject engagement: AppEnvironment.engagement
    // The picture shows without fading in while the desktop asks for less motion.
    property bool reduceMotion: false

    property int revision: 0
    readonly property var campaign: {
        revision; // asked again whenever the service's campaigns change
        return engagement && placement !== "" ? engagement.campaignCard(placement) : null;
    }
    readonly property bool shown: campaign !== null && campaign !== undefined

    readonly property string titleText: shown && typeof campaign.title === "string" ? campaign.title : ""
    readonly property string bodyText: shown && typeof campaign.body === "string" ? campaign.body : ""
    readonly property string ctaUrl: shown && typeof campaign.ctaUrl === "string" ? campaign.ctaUrl : ""
    readonly property string ctaLabel: shown && typeof campaign.ctaLabel === "string" && campaign.ctaLabel !== "" ? campaign.ctaLabel : Texts.t("adLearnMore")
    readonly property url picture: shown && typeof campaign.imageUrl === "string" ? AppEnvironment.absolute(campaign.imageUrl) : ""

    visible: shown
    implicitWidth: shown ? column.implicitWidth + 24 : 0
    implicitHeight: shown ? column.implicitHeight + 24 : 0

    Connections {
        target: card.engagement
        ignoreUnknownSignals: true
        function onCampaignsChanged() {
            card.revision++;
        }
    }

    GlassCard {
        anchors.fill: parent
        radius: 16
        tint: Qt.rgba(AppPalette.brand.r, AppPalette.brand.g, AppPalette.brand.b, 0.08)
    }

    ColumnLayout {
        id: column
        anchors.fill: parent
        anchors.margins: 12
        spacing: 10

        RowLayout {
            Layout.fillWidth: true
            spacing: 12

            Item {
                Layout.alignment: Qt.AlignTop
                implicitWidth: 40
                implicitHeight: 40

                Rectangle {
                    anchors.fill: parent
                    radius: 20
                    color: AppPalette.brandSoft
                }
                Symbol {
                    anchors.centerIn: parent
                    name: "megaphone.fill"
                    size: 13
                    color: AppPalette.brand
                }
                RemoteImage {
                    objectName: "campaignPicture"
                    anchors.fill: parent
                    visible: card.picture.toString() !== ""
                    url: card.picture
                    radius: 20
                    reduceMotion: card.reduceMotion
                }
            }

            ColumnLayout {
                Layout.fillWidth: true
                Layout.alignment: Qt.AlignTop
                spacing: 3

                RowLayout {
                    Layout.fillWidth: true
                    spacing: 6

                    Chip {
                        text: Texts.t("adTag")
                        foreground: AppPalette.brand
                        background: AppPalette.brandSoft
                    }
                    AppText {
                        objectName: "campaignTitle"
                        Layout.fillWidth: true
                        visible: card.titleText !== ""
                        text: card.titleText
                        size: 13
                        weight: Font.DemiBold
                        elide: Text.ElideRight
                        maximumLineCount: 1
                    }
                }
                AppText {
                    objectName: "campaignBody"
                    Layout.fillWidth: true
                    visible: card.bodyText !== ""
                    text: card.bodyText
                    size: 12
                    color: AppPalette.text2
                    wrapMode: Text.Wrap
                    maximumLineCount: 3
                    elide: Text.ElideRight
                }
            }

            BorderlessButton {
                objectName: "campaignClose"
                Layout.alignment: Qt.AlignTop
                visible: card.shown && card.campaign.dismissible === true
                symbol: "xmark"
                symbolSize: 9
                weight: Font.Bold
                color: AppPalette.text3
                toolTipText: Texts.t("close")
                onClicked: {
                    if (card.engagement)
                        card.engagement.dismissCard(card.campaign);
                }
            }
        }

        ProminentButton {
            objectName: "campaignLink"
            Layout.fillWidth: true
            visible: card.ctaUrl !== ""
            text: card.ctaLabel
            symbol: "arrow.up.forward"
            tint: AppPalette.brand
            onClicked: ControlText.openHttps(card.ctaUrl)
        }
    }
}
