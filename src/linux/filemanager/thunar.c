// Thunar 4.18 (thunarx-3): "Set Wallpaper from Folder" and "Next Wallpaper
// from Folder" on one selected folder and on the background of the open
// folder. Thunar loads plugins only from its compiled-in thunarx-3 folder.
#include <thunarx/thunarx.h>

#include "linux/filemanager/launch.h"

typedef struct {
  GObject parent;
} FolderwallMenu;

typedef struct {
  GObjectClass parent_class;
} FolderwallMenuClass;

static void folderwall_menu_provider_init(ThunarxMenuProviderIface *iface);

THUNARX_DEFINE_TYPE_WITH_CODE(
    FolderwallMenu, folderwall_menu, G_TYPE_OBJECT,
    THUNARX_IMPLEMENT_INTERFACE(THUNARX_TYPE_MENU_PROVIDER,
                                folderwall_menu_provider_init))

// The item NAME, shown as LABEL, for FOLDER (which it owns); --next when NEXT.
static GObject *item_for(const char *name, const char *label, char *folder,
                         gboolean next) {
  ThunarxMenuItem *item =
      thunarx_menu_item_new(name, label, NULL, FOLDERWALL_ITEM_ICON);
  folderwall_bind_item(G_OBJECT(item), folder, next);
  return G_OBJECT(item);
}

// Both items for FOLDER when it is a local folder, else none; NAME is the
// first one's, the second adds "Next".
static GList *items_for(ThunarxFileInfo *folder, const char *name) {
  if (!thunarx_file_info_is_directory(folder)) return NULL;
  char *path = folderwall_take_path(thunarx_file_info_get_location(folder));
  if (!path) return NULL;
  char *next_name = g_strconcat(name, "Next", NULL);
  GList *items = g_list_append(
      NULL, item_for(name, FOLDERWALL_ITEM_LABEL, g_strdup(path), FALSE));
  items = g_list_append(
      items, item_for(next_name, FOLDERWALL_NEXT_ITEM_LABEL, path, TRUE));
  g_free(next_name);
  return items;
}

static GList *get_file_menu_items(ThunarxMenuProvider *provider,
                                  GtkWidget *window, GList *files) {
  (void)provider;
  (void)window;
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

static GType types[1];

G_MODULE_EXPORT void thunar_extension_initialize(
    ThunarxProviderPlugin *plugin) {
  folderwall_menu_register_type(plugin);
  types[0] = folderwall_menu_get_type();
}

G_MODULE_EXPORT void thunar_extension_shutdown(void) {}

G_MODULE_EXPORT void thunar_extension_list_types(const GType **list,
                                                 gint *count) {
  *list = types;
  *count = G_N_ELEMENTS(types);
}
