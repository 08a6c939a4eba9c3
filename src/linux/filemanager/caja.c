// Caja 1.26 (libcaja-extension): "Set Wallpaper from Folder" and "Next
// Wallpaper from Folder" on one selected folder and on the background of the
// open folder, at the top of the menu where the other file managers put
// them, without caja-actions. Caja loads
// this from its compiled-in extensions-2.0 folder, once at start.
#include <libcaja-extension/caja-extension-types.h>
#include <libcaja-extension/caja-file-info.h>
#include <libcaja-extension/caja-menu-provider.h>

#include "linux/filemanager/launch.h"

// Caja's items must have a tooltip: caja_menu_item_new returns NULL without.
static const char item_tip[] =
    "Change the desktop wallpaper to a picture from this folder";

typedef struct {
  GObject parent;
} FolderwallCajaMenu;

typedef struct {
  GObjectClass parent_class;
} FolderwallCajaMenuClass;

static void folderwall_caja_menu_provider_init(CajaMenuProviderIface *iface);

G_DEFINE_DYNAMIC_TYPE_EXTENDED(
    FolderwallCajaMenu, folderwall_caja_menu, G_TYPE_OBJECT, 0,
    G_IMPLEMENT_INTERFACE_DYNAMIC(CAJA_TYPE_MENU_PROVIDER,
                                  folderwall_caja_menu_provider_init))

// One of this file manager's menu items.
static GObject *new_item(const char *name, const char *label) {
  return G_OBJECT(
      caja_menu_item_new(name, label, item_tip, FOLDERWALL_ITEM_ICON));
}

// Both items for FOLDER when it is a local folder, else none.
static GList *items_for(CajaFileInfo *folder, const char *name) {
  if (!caja_file_info_is_directory(folder)) return NULL;
  char *path = folderwall_take_path(caja_file_info_get_location(folder));
  if (!path) return NULL;
  return folderwall_items(name, path, new_item);
}

static GList *get_file_items(CajaMenuProvider *provider, GtkWidget *window,
                             GList *files) {
  (void)provider;
  (void)window;
  if (!files || files->next) return NULL;
  return items_for(files->data, "Folderwall::SetFromSelection");
}

static GList *get_background_items(CajaMenuProvider *provider,
                                   GtkWidget *window,
                                   CajaFileInfo *current_folder) {
  (void)provider;
  (void)window;
  return items_for(current_folder, "Folderwall::SetFromBackground");
}

static void folderwall_caja_menu_provider_init(CajaMenuProviderIface *iface) {
  iface->get_file_items = get_file_items;
  iface->get_background_items = get_background_items;
}

static void folderwall_caja_menu_init(FolderwallCajaMenu *self) { (void)self; }
static void folderwall_caja_menu_class_init(FolderwallCajaMenuClass *klass) {
  (void)klass;
}
static void folderwall_caja_menu_class_finalize(
    FolderwallCajaMenuClass *klass) {
  (void)klass;
}

static GType types[1];

G_MODULE_EXPORT void caja_module_initialize(GTypeModule *module) {
  folderwall_caja_menu_register_type(module);
  types[0] = folderwall_caja_menu_get_type();
}

G_MODULE_EXPORT void caja_module_shutdown(void) {}

G_MODULE_EXPORT void caja_module_list_types(const GType **list, int *count) {
  *list = types;
  *count = G_N_ELEMENTS(types);
}
