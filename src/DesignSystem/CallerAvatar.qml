import QtQuick
import Vantik.DesignSystem

// A call-center caller: faceless, named by the call (or its session, or its id), with the
// operating system and country of the caller's session once its profile has come in.
//
//   CallerAvatar { call: row.call; size: 42 }
AvatarView {
    id: avatar

    // The call record as the views read it (undefined for none).
    property var call
    // The visitor's session, used when the call carries none.
    property string sessionId

    CallerFace {
        id: face
        call: avatar.call
        sessionId: avatar.sessionId
    }

    kind: AvatarView.Visitor
    faceless: true
    name: face.name
    email: face.email
    os: face.os
    countryCode: face.countryCode
}
