import QtQuick
import Vantik.DesignSystem
import Vantik.Model
import Vantik.Calls

// The other party of a call: the conversation's contact and visitor, or the call-center caller
// (faceless, with the operating system and country of the caller's session once its profile
// has come in).
AvatarView {
    id: avatar

    property LiveCall call
    readonly property var look: {
        const watched = CallLook.profilesVersion
        return CallLook.avatarOf(avatar.call)
    }

    kind: AvatarView.Visitor
    name: look.name
    email: look.email
    imageURL: look.imageURL
    os: look.os
    countryCode: look.countryCode
    faceless: look.faceless === true
}
