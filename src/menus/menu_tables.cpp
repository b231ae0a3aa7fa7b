// The menu tables: writable copies of the packed menu records, and their links.
#include <cstring>
#include <vector>

#include "content/content_data.h"
#include "menus/menu_tables.h"
#include "menus/menus.h"

namespace qx2 {
namespace {

// The records are filled by plain memory copies, so a structure whose size departs from the packed
// data has to stop the build.
static_assert(content::kMenuBarSize == sizeof(MenuBar));
static_assert(content::kMenuBarItemSize == sizeof(MenuBarItem));
static_assert(content::kPullDownSize == sizeof(PullDown));
static_assert(content::kPullDownItemSize == sizeof(PullDownItem));
static_assert(content::kMenuEntries == kMenuEntryCount);

// The MenuBar with its items directly after it, as in the data.
struct MenuBarBlock {
    MenuBar bar;
    MenuBarItem items[kMenuEntryCount];
};
static_assert(sizeof(MenuBarBlock) == sizeof content::kMenuBarBytes);

MenuBarBlock menuBarBlock;
PullDown pullDownRecords[kMenuEntryCount];
std::vector<PullDownItem> pullDownItemRecords;

// Puts every record back to its packed content, dropping run-time changes such as the bar's
// current entry or a pending reopen.
void loadTables() {
    std::memcpy(&menuBarBlock, content::kMenuBarBytes, sizeof menuBarBlock);
    std::memcpy(altKeys, content::kAltKeys, sizeof altKeys);
    std::memcpy(pullDownRecords, content::kPullDownBytes, sizeof pullDownRecords);
    pullDownItemRecords.resize(content::kPullDownItemCount);
    std::memcpy(pullDownItemRecords.data(), content::kPullDownItemBytes,
                content::kPullDownItemCount * sizeof(PullDownItem));
}

}  // namespace

std::uint8_t altKeys[kMenuEntryCount];
PullDown* pullDownTable[kMenuEntryCount];
PullDownItem* pullDownItemTables[kMenuEntryCount];
MenuState menuState;

MenuBar& theMenuBar() { return menuBarBlock.bar; }
MenuBarItem* theMenuBarItems() { return menuBarBlock.items; }
PullDown* thePullDowns() { return pullDownRecords; }
PullDownItem* thePullDownItems(int menu) {
    // All menus share one run of items, each starting at its own index. The index is not checked,
    // and the tables must have been loaded, as the vector is empty before that.
    return pullDownItemRecords.data() + content::kPullDownItemStart[menu];
}

void linkMenuTables() {
    // Loading comes before linking because the first resize gives the item vector the storage
    // these pointers refer to.
    loadTables();
    for (int k = 0; k < kMenuEntryCount; ++k) {
        pullDownTable[k] = &pullDownRecords[k];
        pullDownItemTables[k] = thePullDownItems(k);
    }
}

// Takes effect at the next runMenuBar, unless the tables are reloaded first.
void setMenuReopen(std::int8_t menu) { menuBarBlock.bar.reopen = menu; }

// The records are usable again afterwards, but the link tables are null until linkMenuTables runs.
void resetMenuState() {
    menuState = MenuState{};
    loadTables();
    for (int k = 0; k < kMenuEntryCount; ++k) {
        pullDownTable[k] = nullptr;
        pullDownItemTables[k] = nullptr;
    }
}

}  // namespace qx2
