import QtQuick
import Vantik.DesignSystem

// The round picture of a person: a disc by kind (AI mark, operator glyph, a visitor's
// operating-system art or a placeholder tinted by name or e-mail), the photo over it when one
// loads, a hairline ring, a country flag at the bottom-left (from 32 pt on) and a presence
// dot at the bottom-right. Always laid out left to right. Absent inputs are undefined.
//
//   AvatarView { name: contact.name; email: contact.email; os: visitor.os; countryCode: geo.country
//                imageURL: contact.avatarUrl; size: 40; kind: AvatarView.Visitor; presence: "online" }
Item {
    id: avatar

    enum Kind { Visitor, Operator, Ai }

    property var name
    property var email
    property var os
    property var countryCode
    property var imageURL
    property real size: 32
    property int kind: AvatarView.Visitor
    property var presence
    // Set by callers for the signed-in user's own avatar; the drawing does not depend on it.
    property bool faceless: false
    // The photo shows without fading in while the desktop asks for less motion.
    property bool reduceMotion: false

    readonly property int family: kind === AvatarView.Visitor ? AvatarStyle.family(os) : AvatarStyle.Other
    readonly property bool osShown: kind === AvatarView.Visitor && family !== AvatarStyle.Other
    readonly property url photo: typeof imageURL === "string" && imageURL !== "" ? AppEnvironment.absolute(imageURL) : ""
    readonly property string flag: AvatarStyle.flag(size, countryCode)
    readonly property real osGlyph: 0.5 * size

    implicitWidth: size
    implicitHeight: size
    LayoutMirroring.enabled: false
    LayoutMirroring.childrenInherit: true
    Accessible.ignored: true

    // Each disc's drawing is made only while that disc shows: rows of long lists build and
    // rebind one disc, not all four.

    // The AI mark
    Rectangle {
        objectName: "aiDisc"
        visible: avatar.kind === AvatarView.Ai
        anchors.fill: parent
        radius: width / 2
        color: AppPalette.aiSoft

        Loader {
            anchors.centerIn: parent
            active: avatar.kind === AvatarView.Ai
            sourceComponent: Symbol {
                name: "sparkles"
                size: 0.45 * avatar.size
                color: AppPalette.ai
            }
        }
    }

    // An operator without a photo
    Rectangle {
        objectName: "operatorDisc"
        visible: avatar.kind === AvatarView.Operator
        anchors.fill: parent
        radius: width / 2
        color: AppPalette.elevated

        Loader {
            anchors.centerIn: parent
            active: avatar.kind === AvatarView.Operator
            sourceComponent: AvatarGlyphView {
                glyph: AvatarGlyphView.Person
                side: avatar.size
                ink: Qt.rgba(AppPalette.text3.r, AppPalette.text3.g, AppPalette.text3.b, 0.8)
            }
        }
    }

    // A visitor of a known operating-system family
    Item {
        objectName: "osDisc"
        visible: avatar.osShown
        anchors.fill: parent

        Loader {
            anchors.fill: parent
            active: avatar.osShown
            sourceComponent: osArt
        }
    }
    Component {
        id: osArt
        Item {
            id: osItem
            readonly property var art: AvatarStyle.visitorArt(avatar.name, avatar.email, avatar.os)

            GradientFill {
                anchors.fill: parent
                radius: width / 2
                stops: osItem.art.stops
                start: osItem.art.start
                end: osItem.art.end
            }
            GradientFill {
                anchors.fill: parent
                radius: width / 2
                opacity: 0.7
                start: Qt.point(0.5, 0)
                end: Qt.point(0.5, 0.5)
                stops: [Qt.rgba(1, 1, 1, 0.28), Qt.rgba(1, 1, 1, 0)]
            }
            Symbol {
                anchors.centerIn: parent
                visible: avatar.family === AvatarStyle.Mac
                name: "apple.logo"
                size: 0.9 * avatar.osGlyph
                color: "white"
            }
            WindowsLogo {
                anchors.centerIn: parent
                visible: avatar.family === AvatarStyle.Windows
                width: 0.78 * avatar.osGlyph
                height: width
                color: "white"
            }
            Symbol {
                anchors.centerIn: parent
                visible: avatar.family === AvatarStyle.Linux
                name: "terminal.fill"
                size: 0.8 * avatar.osGlyph
                color: "white"
            }
            Symbol {
                anchors.centerIn: parent
                visible: avatar.family === AvatarStyle.Android
                name: "iphone.gen2"
                size: 0.85 * avatar.osGlyph
                color: "white"
            }
        }
    }

    // Any other visitor: the placeholder, tinted when there is a name or an e-mail
    Item {
        objectName: "placeholderDisc"
        visible: avatar.kind === AvatarView.Visitor && !avatar.osShown
        anchors.fill: parent

        Loader {
            anchors.fill: parent
            active: avatar.kind === AvatarView.Visitor && !avatar.osShown
            sourceComponent: placeholderArt
        }
    }
    Component {
        id: placeholderArt
        Item {
            id: placeholderItem
            readonly property var tint: AvatarStyle.placeholderTint(avatar.name, avatar.email)

            Rectangle {
                anchors.fill: parent
                radius: width / 2
                color: AppPalette.elevated
            }
            Rectangle {
                anchors.fill: parent
                radius: width / 2
                visible: placeholderItem.tint !== undefined
                color: placeholderItem.tint !== undefined ? Qt.rgba(placeholderItem.tint.r, placeholderItem.tint.g, placeholderItem.tint.b, 0.24) : "transparent"
            }
            Symbol {
                anchors.centerIn: parent
                name: "person.fill"
                size: 0.46 * avatar.size
                color: placeholderItem.tint !== undefined ? Qt.rgba(placeholderItem.tint.r, placeholderItem.tint.g, placeholderItem.tint.b, 0.85)
                                                 : Qt.rgba(AppPalette.text3.r, AppPalette.text3.g, AppPalette.text3.b, 0.8)
            }
        }
    }

    Loader {
        anchors.fill: parent
        active: String(avatar.photo) !== ""
        sourceComponent: RemoteImage {
            objectName: "avatarPhoto"
            url: avatar.photo
            radius: width / 2
            reduceMotion: avatar.reduceMotion
        }
    }

    Rectangle {
        anchors.fill: parent
        radius: width / 2
        color: "transparent"
        border.width: 0.5
        border.color: AppPalette.line
    }

    Rectangle {
        objectName: "avatarFlag"
        visible: avatar.flag !== ""
        x: -3
        y: avatar.height - height + 3
        width: flagText.implicitWidth + 3
        height: flagText.implicitHeight + 3
        radius: Math.max(width, height) / 2
        color: AppPalette.surface

        // Painted once per country and size, not decoded again by each new glyph cache.
        AvatarFlag {
            id: flagText
            anchors.centerIn: parent
            width: implicitWidth
            height: implicitHeight
            text: avatar.flag
            font: Typeface.systemFont(AvatarStyle.flagFontSize(avatar.size))
            Accessible.role: Accessible.StaticText
            Accessible.name: text
        }
    }

    AvatarDot {
        objectName: "avatarDot"
        visible: avatar.presence !== undefined && avatar.presence !== null
        diameter: AvatarStyle.dotDiameter(avatar.size)
        presence: visible ? avatar.presence : ""
        x: avatar.width - width + 1
        y: avatar.height - height + 1
    }
}
