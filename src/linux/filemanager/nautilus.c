// Nautilus 43 (extension API 4): "Set Wallpaper from Folder" and "Next
// Wallpaper from Folder" on one selected folder and on the background of the
// open folder. Nautilus loads this from its compiled-in extensions-4 folder,
// once at start.
#include <nautilus-extension.h>

#include "linux/filemanager/launch.h"

// The struct adds no field of its own: each item carries its folder, so the provider keeps nothing
// between calls.
typedef struct {
  GObject parent;
} FolderwallMenu;

typedef struct {
  GObjectClass parent_class;
} FolderwallMenuClass;

static void folderwall_menu_provider_init(NautilusMenuProviderInterface *iface);

// Defined as dynamic because the type lives in a loaded module: the macro makes
// folderwall_menu_register_type, which has to run before folderwall_menu_get_type gives a usable
// type.
G_DEFINE_DYNAMIC_TYPE_EXTENDED(
    FolderwallMenu, folderwall_menu, G_TYPE_OBJECT, 0,
    G_IMPLEMENT_INTERFACE_DYNAMIC(NAUTILUS_TYPE_MENU_PROVIDER,
                                  folderwall_menu_provider_init))

// One of this file manager's menu items.
static GObject *new_item(const char *name, const char *label) {
  return G_OBJECT(
      nautilus_menu_item_new(name, label, NULL, FOLDERWALL_ITEM_ICON));
}

// Both items for FOLDER when it is a local folder, else none.
static GList *items_for(NautilusFileInfo *folder, const char *name) {
  if (!nautilus_file_info_is_directory(folder)) return NULL;
  char *path = folderwall_take_path(nautilus_file_info_get_location(folder));
  if (!path) return NULL;
  return folderwall_items(name, path, new_item);
}

static GList *get_file_items(NautilusMenuProvider *provider, GList *files) {
  (void)provider;
  // An empty selection is a NULL list and two or more have a next link, so just one selected entry
  // passes.
  if (!files || files->next) return NULL;
  return items_for(files->data, "Folderwall::SetFromSelection");
}

static GList *get_background_items(NautilusMenuProvider *provider,
                                   NautilusFileInfo *current_folder) {
  (void)provider;
  return items_for(current_folder, "Folderwall::SetFromBackground");
}

static void folderwall_menu_provider_init(
    NautilusMenuProviderInterface *iface) {
  iface->get_file_items = get_file_items;
  iface->get_background_items = get_background_items;
}

static void folderwall_menu_init(FolderwallMenu *self) { (void)self; }
static void folderwall_menu_class_init(FolderwallMenuClass *klass) {
  (void)klass;
}
static void folderwall_menu_class_finalize(FolderwallMenuClass *klass) {
  (void)klass;
}

// Static, because nautilus_module_list_types hands out a pointer to it that is read after the call
// returns.
static GType types[1];

G_MODULE_EXPORT void nautilus_module_initialize(GTypeModule *module) {
  // Registration comes first: until then the type's id is 0, and that is what would be stored.
  folderwall_menu_register_type(module);
  types[0] = folderwall_menu_get_type();
}

G_MODULE_EXPORT void nautilus_module_shutdown(void) {}

G_MODULE_EXPORT void nautilus_module_list_types(const GType **list,
                                                int *count) {
  *list = types;
  *count = G_N_ELEMENTS(types);
}
