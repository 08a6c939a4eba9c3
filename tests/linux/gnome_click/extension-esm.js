// The same as extension.js, as GNOME Shell 45 and later load extensions
// (an ES module): desktops/gnome-shell.sh installs it as extension.js there.
import GLib from 'gi://GLib';
import * as Main from 'resource:///org/gnome/shell/ui/main.js';
import {Extension} from 'resource:///org/gnome/shell/extensions/extension.js';

export default class ClickExtension extends Extension {
    enable() {
        this._sourceAdded = Main.messageTray.connect('source-added', (tray, source) => {
            source.connect('notification-added', (s, notification) => {
                GLib.timeout_add(GLib.PRIORITY_DEFAULT, 200, () => {
                    notification.activate();
                    const file = GLib.build_filenamev([GLib.get_home_dir(), 'clicked']);
                    let [, seen] = GLib.file_test(file, GLib.FileTest.EXISTS)
                        ? GLib.file_get_contents(file) : [true, new Uint8Array()];
                    seen = new TextDecoder().decode(seen);
                    GLib.file_set_contents(file, `${seen}${notification.title}\n`);
                    return GLib.SOURCE_REMOVE;
                });
            });
        });
    }

    disable() {
        Main.messageTray.disconnect(this._sourceAdded);
    }
}
