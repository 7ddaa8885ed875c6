// Records, constants and service signatures of the host's 8-bit plug-in
// interface (version 1.70 build 1282 and later). Every record is packed to
// 2 bytes, as the host lays it out; the static_asserts below pin each field
// the plug-ins or the emulated host touch.
#pragma once

#include <windows.h>
#include <stddef.h>

// Fixes the binary contract between the plug-ins and their host: the calling convention, the
// records passed by pointer and the numeric codes stored in them. The host hands over
// PluginStartupInfo, whose function pointers, held directly or reached through FSF, lead back into
// the host; panel and dialog records then travel through those calls. The offsets assume 4-byte
// pointers, so the header compiles only for a 32-bit target.
#define FAR_API __stdcall

#pragma pack(push, 2)

struct FarDialogItem;
struct PanelInfo;

// Item is not const because the host writes the user's input back into the same array. The result
// is the index of the item that closed the dialog, or -1 when it was cancelled.
typedef int(FAR_API *FarDialogFn)(int PluginNumber, int X1, int Y1, int X2, int Y2,
                                  const char *HelpTopic, FarDialogItem *Item,
                                  int ItemsNumber);
typedef int(FAR_API *FarControlFn)(HANDLE hPlugin, int Command, void *Param);
typedef int(FAR_API *FarInputBoxFn)(const char *Title, const char *SubTitle,
                                    const char *HistoryName, const char *SrcText,
                                    char *DestText, int DestLength,
                                    const char *HelpTopic, DWORD Flags);
typedef int(FAR_API *FarAtoiFn)(const char *s);
typedef char *(FAR_API *FarItoaFn)(int value, char *buffer, int radix);
typedef char *(FAR_API *FarPointToNameFn)(const char *path);
typedef BOOL(FAR_API *FarAddEndSlashFn)(char *path);
// The last ButtonsNumber entries of Items are the buttons. With ItemsNumber 4 and ButtonsNumber 1
// that gives a title, two lines of text and one button.
typedef int(FAR_API *FarMessageFn)(int PluginNumber, DWORD Flags, const char *HelpTopic,
                                   const char *const *Items, int ItemsNumber,
                                   int ButtonsNumber);
typedef HANDLE(FAR_API *FarSaveScreenFn)(int X1, int Y1, int X2, int Y2);
typedef void(FAR_API *FarRestoreScreenFn)(HANDLE Screen);
// It has a pointer's width, so the services after it keep their offsets. It carries neither
// parameters nor FAR_API, so a slot needs its real signature declared before anything calls
// through it.
typedef void (*FarServiceSlot)();  // a service this system never calls

struct FarStandardFunctions {
  int StructSize;
  FarAtoiFn atoi;
  FarServiceSlot atoi64;
  FarItoaFn itoa;
  FarServiceSlot itoa64;
  FarServiceSlot sprintf;
  FarServiceSlot sscanf;
  FarServiceSlot qsort;
  FarServiceSlot bsearch;
  FarServiceSlot qsortex;
  FarServiceSlot snprintf;
  DWORD Reserved[8];
  // Twelve slots of 4 bytes cover offsets 76 to 123, which puts Unquote at 124.
  FarServiceSlot LocaleHelpers[12];
  FarServiceSlot Unquote;
  FarServiceSlot ExpandEnvironmentStr;
  FarServiceSlot LTrim;
  FarServiceSlot RTrim;
  FarServiceSlot Trim;
  FarServiceSlot TruncStr;
  FarServiceSlot TruncPathStr;
  FarServiceSlot QuoteSpaceOnly;
  FarPointToNameFn PointToName;
  FarServiceSlot GetPathRoot;
  FarAddEndSlashFn AddEndSlash;
  FarServiceSlot Further[15];
};

struct PluginStartupInfo {
  int StructSize;
  // Stored inline, so its 260 bytes put ModuleNumber at 4 + 260 = 264.
  char ModuleName[MAX_PATH];
  // Identifies the plug-in to the host: it goes back as the PluginNumber argument of Dialog and
  // Message.
  int ModuleNumber;
  const char *RootKey;
  FarServiceSlot Menu;
  FarDialogFn Dialog;
  FarMessageFn Message;
  FarServiceSlot GetMsg;
  FarControlFn Control;
  FarSaveScreenFn SaveScreen;
  FarRestoreScreenFn RestoreScreen;
  FarServiceSlot GetDirList;
  FarServiceSlot GetPluginDirList;
  FarServiceSlot FreeDirList;
  FarServiceSlot Viewer;
  FarServiceSlot Editor;
  FarServiceSlot CmpName;
  FarServiceSlot CharTable;
  FarServiceSlot Text;
  FarServiceSlot EditorControl;
  // Copying PluginStartupInfo copies this pointer alone; the table behind it needs a copy of its
  // own if it must outlive the original.
  FarStandardFunctions *FSF;
  FarServiceSlot ShowHelp;
  FarServiceSlot AdvControl;
  FarInputBoxFn InputBox;
  FarServiceSlot DialogEx;
  FarServiceSlot SendDlgMessage;
  FarServiceSlot DefDlgProc;
  DWORD Reserved;
  FarServiceSlot ViewerControl;
};

// WIN32_FIND_DATAA as the host packs it: 318 bytes instead of 320.
struct FarFindData {
  DWORD dwFileAttributes;
  FILETIME ftCreationTime;
  FILETIME ftLastAccessTime;
  FILETIME ftLastWriteTime;
  // The high half comes before the low one. High 1 with low 0 means 4294967296 bytes, so reading
  // the low half alone is wrong from 4 GiB on.
  DWORD nFileSizeHigh;
  DWORD nFileSizeLow;
  DWORD dwReserved0;
  DWORD dwReserved1;
  char cFileName[MAX_PATH];
  // Ends at 304 + 14 = 318 with no tail padding. The field offsets match WIN32_FIND_DATAA, but
  // copying that type's full 320 bytes here would overwrite the start of PackSizeHigh in a
  // PluginPanelItem.
  char cAlternateFileName[14];
};

// Twelve 4-byte values follow the 318 bytes of FindData, giving an array stride of 366. Fields are
// therefore guaranteed only 2-byte alignment, which matters to code that takes their addresses.
struct PluginPanelItem {
  FarFindData FindData;
  DWORD PackSizeHigh;
  DWORD PackSize;
  DWORD Flags;
  DWORD NumberOfLinks;
  char *Description;
  char *Owner;
  char **CustomColumnData;
  int CustomColumnNumber;
  DWORD UserData;
  DWORD CRC32;
  DWORD Reserved[2];
};

struct PanelInfo {
  int PanelType;
  int Plugin;
  RECT PanelRect;
  PluginPanelItem *PanelItems;
  int ItemsNumber;
  PluginPanelItem *SelectedItems;
  int SelectedItemsNumber;
  int CurrentItem;
  int TopPanelItem;
  int Visible;
  int Focus;
  int ViewMode;
  char ColumnTypes[80];
  char ColumnWidths[80];
  char CurDir[MAX_PATH];
  int ShortNames;
  int SortMode;
  DWORD Flags;
  DWORD Reserved;
};

struct FarDialogItem {
  int Type;
  int X1, Y1, X2, Y2;
  int Focus;
  // Both members occupy offset 24: a check box uses Selected and an edit line with DIF_HISTORY
  // uses History, so writing one destroys the other.
  union {
    int Selected;
    const char *History;
  };
  DWORD Flags;
  int DefaultButton;
  // Data keeps the text inline in 512 bytes. Under DIF_VAREDIT the first 12 of those bytes
  // describe an outside buffer instead, which must stay alive while the dialog runs.
  union {
    char Data[512];
    struct {
      DWORD PtrFlags;
      int PtrLength;
      char *PtrData;
    };
  };
};

// Filled by the plug-in in GetPluginInfo. The host reads the arrays and strings after that call
// returns, so they must not live on its stack.
struct PluginInfo {
  int StructSize;
  DWORD Flags;
  const char *const *DiskMenuStrings;
  int *DiskMenuNumbers;
  int DiskMenuStringsNumber;
  const char *const *PluginMenuStrings;
  int PluginMenuStringsNumber;
  const char *const *PluginConfigStrings;
  int PluginConfigStringsNumber;
  const char *CommandPrefix;
  DWORD Reserved;
};

#pragma pack(pop)

// Stops the build when a field moves, naming it in the message, such as "PanelInfo.CurDir offset".
// Nested fields work too: FindData.cFileName is checked at 44.
#define FAR_CHECK(rec, field, off) \
  static_assert(offsetof(rec, field) == (off), #rec "." #field " offset")

static_assert(sizeof(PluginStartupInfo) == 372, "PluginStartupInfo size");
FAR_CHECK(PluginStartupInfo, ModuleName, 4);
FAR_CHECK(PluginStartupInfo, ModuleNumber, 264);
FAR_CHECK(PluginStartupInfo, RootKey, 268);
FAR_CHECK(PluginStartupInfo, Menu, 272);
FAR_CHECK(PluginStartupInfo, Dialog, 276);
FAR_CHECK(PluginStartupInfo, Control, 288);
FAR_CHECK(PluginStartupInfo, SaveScreen, 292);
FAR_CHECK(PluginStartupInfo, EditorControl, 332);
FAR_CHECK(PluginStartupInfo, FSF, 336);
FAR_CHECK(PluginStartupInfo, ShowHelp, 340);
FAR_CHECK(PluginStartupInfo, InputBox, 348);
FAR_CHECK(PluginStartupInfo, Reserved, 364);
FAR_CHECK(PluginStartupInfo, ViewerControl, 368);

static_assert(sizeof(FarStandardFunctions) == 228, "FarStandardFunctions size");
FAR_CHECK(FarStandardFunctions, atoi, 4);
FAR_CHECK(FarStandardFunctions, itoa, 12);
FAR_CHECK(FarStandardFunctions, snprintf, 40);
FAR_CHECK(FarStandardFunctions, Reserved, 44);
FAR_CHECK(FarStandardFunctions, LocaleHelpers, 76);
FAR_CHECK(FarStandardFunctions, Unquote, 124);
FAR_CHECK(FarStandardFunctions, QuoteSpaceOnly, 152);
FAR_CHECK(FarStandardFunctions, PointToName, 156);
FAR_CHECK(FarStandardFunctions, GetPathRoot, 160);
FAR_CHECK(FarStandardFunctions, AddEndSlash, 164);
FAR_CHECK(FarStandardFunctions, Further, 168);

static_assert(sizeof(FarFindData) == 318, "FarFindData size");
static_assert(sizeof(PluginPanelItem) == 366, "PluginPanelItem size");
FAR_CHECK(PluginPanelItem, FindData.dwFileAttributes, 0);
FAR_CHECK(PluginPanelItem, FindData.nFileSizeHigh, 28);
FAR_CHECK(PluginPanelItem, FindData.nFileSizeLow, 32);
FAR_CHECK(PluginPanelItem, FindData.cFileName, 44);
FAR_CHECK(PluginPanelItem, FindData.cAlternateFileName, 304);
FAR_CHECK(PluginPanelItem, PackSizeHigh, 318);
FAR_CHECK(PluginPanelItem, Flags, 326);
FAR_CHECK(PluginPanelItem, Description, 334);
FAR_CHECK(PluginPanelItem, UserData, 350);
FAR_CHECK(PluginPanelItem, Reserved, 358);

static_assert(sizeof(PanelInfo) == 496, "PanelInfo size");
FAR_CHECK(PanelInfo, Plugin, 4);
FAR_CHECK(PanelInfo, PanelRect, 8);
FAR_CHECK(PanelInfo, PanelItems, 24);
FAR_CHECK(PanelInfo, ItemsNumber, 28);
FAR_CHECK(PanelInfo, SelectedItems, 32);
FAR_CHECK(PanelInfo, SelectedItemsNumber, 36);
FAR_CHECK(PanelInfo, CurrentItem, 40);
FAR_CHECK(PanelInfo, ColumnTypes, 60);
FAR_CHECK(PanelInfo, ColumnWidths, 140);
FAR_CHECK(PanelInfo, CurDir, 220);
FAR_CHECK(PanelInfo, ShortNames, 480);
FAR_CHECK(PanelInfo, Reserved, 492);

static_assert(sizeof(FarDialogItem) == 548, "FarDialogItem size");
FAR_CHECK(FarDialogItem, X1, 4);
FAR_CHECK(FarDialogItem, Y2, 16);
FAR_CHECK(FarDialogItem, Focus, 20);
FAR_CHECK(FarDialogItem, Selected, 24);
FAR_CHECK(FarDialogItem, History, 24);
FAR_CHECK(FarDialogItem, Flags, 28);
FAR_CHECK(FarDialogItem, DefaultButton, 32);
FAR_CHECK(FarDialogItem, Data, 36);
FAR_CHECK(FarDialogItem, PtrFlags, 36);
FAR_CHECK(FarDialogItem, PtrLength, 40);
FAR_CHECK(FarDialogItem, PtrData, 44);

static_assert(sizeof(PluginInfo) == 44, "PluginInfo size");
FAR_CHECK(PluginInfo, Flags, 4);
FAR_CHECK(PluginInfo, PluginMenuStrings, 20);
FAR_CHECK(PluginInfo, PluginConfigStringsNumber, 32);
FAR_CHECK(PluginInfo, CommandPrefix, 36);
FAR_CHECK(PluginInfo, Reserved, 40);

#undef FAR_CHECK

// MAKEFARVERSION(1, 70, 1282) is 0x05020146: build 0x502 in the high word, then major 1 and minor
// 0x46. A minor above 255 would spill into the major byte.
#define MAKEFARVERSION(major, minor, build) \
  (((major) << 8) | (minor) | ((build) << 16))

// Commands for the Control service. The host defines the values, hence the gaps; they cannot be
// renumbered.
enum {
  FCTL_GETPANELINFO = 1,
  FCTL_GETANOTHERPANELINFO = 2,
  FCTL_REDRAWPANEL = 5,
  FCTL_SETSELECTION = 10,
};

enum { OPEN_COMMANDLINE = 4 };

enum {
  DI_TEXT = 0,
  DI_DOUBLEBOX = 3,
  DI_EDIT = 4,
  DI_BUTTON = 7,
  DI_CHECKBOX = 8,
};

// DIF_SEPARATOR and DIF_VAREDIT are the same bit; the item's Type decides which is meant, text or
// edit line. The DWORD base keeps combined flags unsigned, like the Flags field.
enum : DWORD {
  DIF_CENTERGROUP = 0x4000,
  DIF_SEPARATOR = 0x10000,
  DIF_VAREDIT = 0x10000,
  DIF_HISTORY = 0x40000,
  DIF_EDITEXPAND = 0x80000,
};

// One bit of PluginPanelItem::Flags. Set or clear it with a mask, so that the other bits survive.
enum : DWORD { PPIF_SELECTED = 0x40000000 };

enum : DWORD { FIB_ENABLEEMPTY = 1 };

enum : DWORD {
  FMSG_WARNING = 0x1,
  FMSG_ERRORTYPE = 0x2,
  FMSG_KEEPBACKGROUND = 0x4,
  FMSG_DOWN = 0x8,
  FMSG_LEFTALIGN = 0x10,
  // Items is then not an array but one string cast to that type, with its lines separated by
  // newlines.
  FMSG_ALLINONE = 0x20,
};
