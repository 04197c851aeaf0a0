import QtQuick
import Vantik.Shell
import Vantik.Login

// The sign-in screen, built when it is first shown.
LoginView {
    required property RootView host
    app: host.app
    reduceMotion: host.reduceMotion
}
