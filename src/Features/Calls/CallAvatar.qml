import QtQuick
import Vantik.DesignSystem
import Vantik.Model
import Vantik.Calls

// The other party of a call: the conversation's contact and visitor, or else the call-center
// caller of the desk call's session (a caller avatar, with no call when the session is missing).
AvatarView {
    id: avatar

    property LiveCall call
    readonly property var look: CallLook.avatarOf(avatar.call)
    readonly property bool caller: look.faceless === true

    CallerFace {
        id: face
        call: avatar.caller ? CallLook.deskSessionOf(avatar.call) : undefined
    }

    kind: AvatarView.Visitor
    name: avatar.caller ? face.name : look.name
    email: avatar.caller ? face.email : look.email
    imageURL: avatar.caller ? undefined : look.imageURL
    os: avatar.caller ? face.os : look.os
    countryCode: avatar.caller ? face.countryCode : look.countryCode
    faceless: avatar.caller
}
