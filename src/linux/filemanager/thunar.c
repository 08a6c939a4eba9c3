// Thunar 4.18 (thunarx-3): "Set Wallpaper from Folder" and "Next Wallpaper
// from Folder" on one selected folder and on the background of the open
// folder. Thunar loads plugins only from its compiled-in thunarx-3 folder.
#include <thunarx/thunarx.h>

#include "linux/filemanager/launch.h"

typedef struct {
  GObject parent;
} FolderwallMenu;

// The class adds no slots: the menu functions are reached through the provider interface, not
// through this struct.
typedef struct {
  GObjectClass parent_class;
} FolderwallMenuClass;

static void folderwall_menu_provider_init(ThunarxMenuProviderIface *iface);

// Makes folderwall_menu_register_type, which ties the type to the plugin, and attaches the
// interface that folderwall_menu_provider_init fills in.
THUNARX_DEFINE_TYPE_WITH_CODE(
    FolderwallMenu, folderwall_menu, G_TYPE_OBJECT,
    THUNARX_IMPLEMENT_INTERFACE(THUNARX_TYPE_MENU_PROVIDER,
                                folderwall_menu_provider_init))

// One of this file manager's menu items.
static GObject *new_item(const char *name, const char *label) {
  return G_OBJECT(
      thunarx_menu_item_new(name, label, NULL, FOLDERWALL_ITEM_ICON));
}

// Both items for FOLDER when it is a local folder, else none.
static GList *items_for(ThunarxFileInfo *folder, const char *name) {
  if (!thunarx_file_info_is_directory(folder)) return NULL;
  char *path = folderwall_take_path(thunarx_file_info_get_location(folder));
  if (!path) return NULL;
  return folderwall_items(name, path, new_item);
}

static GList *get_file_menu_items(ThunarxMenuProvider *provider,
                                  GtkWidget *window, GList *files) {
  (void)provider;
  (void)window;
  // Thunar passes the whole selection; only a list with a first entry and no second goes on.
  if (!files || files->next) return NULL;
  return items_for(files->data, "Folderwall::SetFromSelection");
}

static GList *get_folder_menu_items(ThunarxMenuProvider *provider,
                                    GtkWidget *window,
                                    ThunarxFileInfo *folder) {
  (void)provider;
  (void)window;
  return items_for(folder, "Folderwall::SetFromBackground");
}

static void folderwall_menu_provider_init(ThunarxMenuProviderIface *iface) {
  iface->get_file_menu_items = get_file_menu_items;
  iface->get_folder_menu_items = get_folder_menu_items;
}

static void folderwall_menu_init(FolderwallMenu *self) { (void)self; }
static void folderwall_menu_class_init(FolderwallMenuClass *klass) {
  (void)klass;
}

// Outlives each call, since thunar_extension_list_types returns its address and not a copy.
static GType types[1];

G_MODULE_EXPORT void thunar_extension_initialize(
    ThunarxProviderPlugin *plugin) {
  // Has to precede the next line, which reads the id that registering sets.
  folderwall_menu_register_type(plugin);
  types[0] = folderwall_menu_get_type();
}

G_MODULE_EXPORT void thunar_extension_shutdown(void) {}

G_MODULE_EXPORT void thunar_extension_list_types(const GType **list,
                                                 gint *count) {
  *list = types;
  *count = G_N_ELEMENTS(types);
}
