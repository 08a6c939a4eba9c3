// Loaded by tests/linux/gnome_click_test.cc's shell: each notification that
// arrives is activated, which is what a click on its banner does, and its
// title is added to ~/clicked once the shell has handled the click.
const {GLib} = imports.gi;
const Main = imports.ui.main;

let sourceAdded = 0;

function init() {
}

function enable() {
    sourceAdded = Main.messageTray.connect('source-added', (tray, source) => {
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

function disable() {
    Main.messageTray.disconnect(sourceAdded);
}
