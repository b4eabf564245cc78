#include "host/win32/screenshot_key.h"

#include <windows.h>
#include <knownfolders.h>
#include <shlobj.h>
#include <wincodec.h>

#include <cstdio>
#include <cstring>
#include <memory>
#include <new>
#include <vector>

#include "host/win32/console_text.h"
#include "host/win32/png_pixel_shape.h"
#include "picture/screenshot_name.h"
#include "picture/sized_picture.h"

namespace {

struct Shot {
  char program[32];
  std::uint64_t frame;
  FrameBuffer pixels;
  Palette8 palette;  // in 8-bit units
  ScreenshotKind kind;
  PictureRect size;  // the 4:3 picture's
};

std::vector<HANDLE> writers;  // threads not yet known to have ended

// The path in UTF-8: the C runtime's own conversion gives up at the first letter outside ASCII
// (a user folder named with an accent).
void say(const char* program, const char* what, const wchar_t* path, HRESULT result) {
  char path_text[MAX_PATH * 4 + 400];
  if (WideCharToMultiByte(CP_UTF8, 0, path, -1, path_text, sizeof path_text, nullptr, nullptr) == 0)
    std::snprintf(path_text, sizeof path_text, "a screenshot");
  char line[sizeof path_text + 200];
  if (SUCCEEDED(result)) {
    std::snprintf(line, sizeof line, "%s: %s %s\n", program, what, path_text);
  } else {
    std::snprintf(line, sizeof line, "%s: cannot save %s: %s (error 0x%08lx)\n", program, path_text, what,
                  static_cast<unsigned long>(result));
  }
  write_console(STD_ERROR_HANDLE, line);
}

// Releases a COM interface when it goes out of scope.
template <typename T>
struct Held {
  T* p = nullptr;
  ~Held() {
    if (p != nullptr) p->Release();
  }
  T* operator->() const { return p; }
};

// The frame as 8-bit indices with the DAC's 256 colours (its pixels' shape goes in afterwards).
HRESULT write_exact(IWICImagingFactory* factory, IWICBitmapFrameEncode* frame, const Shot& shot) {
  HRESULT result = frame->SetSize(kScreenWidth, kScreenHeight);
  WICPixelFormatGUID format = GUID_WICPixelFormat8bppIndexed;
  if (SUCCEEDED(result)) result = frame->SetPixelFormat(&format);
  if (SUCCEEDED(result) && !IsEqualGUID(format, GUID_WICPixelFormat8bppIndexed)) result = E_NOTIMPL;
  Held<IWICPalette> palette;
  if (SUCCEEDED(result)) result = factory->CreatePalette(&palette.p);
  WICColor colours[256];
  for (int entry = 0; entry < 256; ++entry) {
    const std::uint8_t* colour = shot.palette.data() + entry * 3;
    colours[entry] = 0xFF000000u | static_cast<WICColor>(colour[0]) << 16 | colour[1] << 8 | colour[2];
  }
  if (SUCCEEDED(result)) result = palette->InitializeCustom(colours, 256);
  if (SUCCEEDED(result)) result = frame->SetPalette(palette.p);
  if (SUCCEEDED(result))
    result = frame->WritePixels(kScreenHeight, kScreenWidth, sizeof shot.pixels, const_cast<BYTE*>(shot.pixels));
  return result;
}

// The 4:3 picture as the window shows it (picture/sized_picture.h), in 8-bit RGB.
HRESULT write_picture(IWICBitmapFrameEncode* frame, const Shot& shot) {
  const int width = shot.size.width, height = shot.size.height;
  HRESULT result = frame->SetSize(width, height);
  WICPixelFormatGUID format = GUID_WICPixelFormat24bppBGR;
  if (SUCCEEDED(result)) result = frame->SetPixelFormat(&format);
  if (SUCCEEDED(result) && !IsEqualGUID(format, GUID_WICPixelFormat24bppBGR)) result = E_NOTIMPL;
  if (FAILED(result)) return result;
  ScaledPicture scaled;
  prepare_scaled_picture(scaled, width, height, shot.palette);
  const std::uint8_t* picture = scale_frame(scaled, shot.pixels);
  std::vector<BYTE> row(static_cast<std::size_t>(width) * 3);
  for (int y = 0; y < height && SUCCEEDED(result); ++y) {
    const std::uint8_t* in = picture + static_cast<std::size_t>(y) * width * 4;
    for (int x = 0; x < width; ++x) {  // blue, green, red of each red, green, blue, 255
      row[x * 3] = in[x * 4 + 2];
      row[x * 3 + 1] = in[x * 4 + 1];
      row[x * 3 + 2] = in[x * 4];
    }
    result = frame->WritePixels(1, static_cast<UINT>(row.size()), static_cast<UINT>(row.size()), row.data());
  }
  return result;
}

// The PNG in memory: the exact frame's pHYs is put in before the file is written.
HRESULT encode(const Shot& shot, IStream* stream) {
  Held<IWICImagingFactory> factory;
  HRESULT result = CoCreateInstance(CLSID_WICImagingFactory, nullptr, CLSCTX_INPROC_SERVER,
                                    IID_PPV_ARGS(&factory.p));
  Held<IWICBitmapEncoder> encoder;
  if (SUCCEEDED(result)) result = factory->CreateEncoder(GUID_ContainerFormatPng, nullptr, &encoder.p);
  if (SUCCEEDED(result)) result = encoder->Initialize(stream, WICBitmapEncoderNoCache);
  Held<IWICBitmapFrameEncode> frame;
  if (SUCCEEDED(result)) result = encoder->CreateNewFrame(&frame.p, nullptr);
  if (SUCCEEDED(result)) result = frame->Initialize(nullptr);
  if (SUCCEEDED(result))
    result = shot.kind == ScreenshotKind::kExactFrame ? write_exact(factory.p, frame.p, shot)
                                                      : write_picture(frame.p, shot);
  if (SUCCEEDED(result)) result = frame->Commit();
  if (SUCCEEDED(result)) result = encoder->Commit();
  return result;
}

// Writes `bytes` to `path`, a new hidden file, shown only once it is whole.
HRESULT write_file(const wchar_t* path, const std::uint8_t* bytes, std::size_t size) {
  HANDLE file = CreateFileW(path, GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_HIDDEN, nullptr);
  if (file == INVALID_HANDLE_VALUE) return HRESULT_FROM_WIN32(GetLastError());
  DWORD written = 0;
  const bool whole = WriteFile(file, bytes, static_cast<DWORD>(size), &written, nullptr) && written == size;
  HRESULT result = whole ? S_OK : HRESULT_FROM_WIN32(GetLastError());
  if (!CloseHandle(file) && SUCCEEDED(result)) result = HRESULT_FROM_WIN32(GetLastError());
  if (SUCCEEDED(result) && !SetFileAttributesW(path, FILE_ATTRIBUTE_NORMAL))
    result = HRESULT_FROM_WIN32(GetLastError());
  return result;
}

// The encoded picture as its file holds it.
HRESULT save_encoded(const Shot& shot, IStream* stream, const wchar_t* path) {
  HGLOBAL memory = nullptr;
  STATSTG about{};
  HRESULT result = GetHGlobalFromStream(stream, &memory);
  if (SUCCEEDED(result)) result = stream->Stat(&about, STATFLAG_NONAME);
  if (FAILED(result)) return result;
  const auto* png = static_cast<const std::uint8_t*>(GlobalLock(memory));
  if (png == nullptr) return E_OUTOFMEMORY;
  const auto size = static_cast<std::size_t>(about.cbSize.QuadPart);
  if (shot.kind == ScreenshotKind::kExactFrame) {
    // Six pixels across for every five down: a pixel 1.2 times as tall as wide.
    const std::vector<std::uint8_t> shaped = with_pixel_shape(png, size, 6, 5);
    result = shaped.empty() ? E_UNEXPECTED : write_file(path, shaped.data(), shaped.size());
  } else {
    result = write_file(path, png, size);
  }
  GlobalUnlock(memory);
  return result;
}

// Gives the finished file `hidden` the first of the shot's names not taken in `folder`, so no older
// picture is lost; `path` is then the name it has.
HRESULT give_name(const wchar_t* hidden, const wchar_t* folder, const Shot& shot, wchar_t* path, int capacity) {
  for (int copy = 1; copy <= kMostScreenshotCopies; ++copy) {
    const std::string name = screenshot_name(shot.program, shot.frame, shot.kind, copy);
    _snwprintf(path, capacity - 1, L"%ls\\%hs", folder, name.c_str());
    if (MoveFileExW(hidden, path, 0)) return S_OK;  // no replacing: an existing name is taken
    const DWORD error = GetLastError();
    if (error != ERROR_ALREADY_EXISTS && error != ERROR_FILE_EXISTS) return HRESULT_FROM_WIN32(error);
  }
  return HRESULT_FROM_WIN32(ERROR_FILE_EXISTS);
}

DWORD WINAPI write_shot(void* argument) {
  const std::unique_ptr<Shot> shot(static_cast<Shot*>(argument));
  constexpr int kPathCapacity = MAX_PATH + 96;
  wchar_t path[kPathCapacity] = L"", hidden[kPathCapacity] = L"";
  PWSTR folder = nullptr;
  HRESULT result = SHGetKnownFolderPath(FOLDERID_Pictures, KF_FLAG_CREATE, nullptr, &folder);
  if (FAILED(result)) {
    say(shot->program, "the Pictures folder cannot be found", L"a screenshot", result);
    return 1;
  }
  const std::string first_name = screenshot_name(shot->program, shot->frame, shot->kind);
  _snwprintf(path, kPathCapacity - 1, L"%ls\\%hs", folder, first_name.c_str());
  // Written beside its name, hidden, and named once whole, so the folder never shows half a picture.
  _snwprintf(hidden, kPathCapacity - 1, L"%ls\\.%hs.%lu.part", folder, first_name.c_str(), GetCurrentThreadId());
  result = CoInitializeEx(nullptr, COINIT_MULTITHREADED);
  const bool com_started = SUCCEEDED(result);
  if (com_started) {
    IStream* stream = nullptr;
    result = CreateStreamOnHGlobal(nullptr, TRUE, &stream);
    try {
      if (SUCCEEDED(result)) result = encode(*shot, stream);
      if (SUCCEEDED(result)) result = save_encoded(*shot, stream, hidden);
    } catch (const std::bad_alloc&) {  // the picture's rows: the effect goes on without this file
      result = E_OUTOFMEMORY;
    }
    if (stream != nullptr) stream->Release();
  }
  if (com_started) CoUninitialize();
  if (SUCCEEDED(result)) result = give_name(hidden, folder, *shot, path, kPathCapacity);
  CoTaskMemFree(folder);
  if (FAILED(result)) DeleteFileW(hidden);
  const char* what = SUCCEEDED(result)          ? "saved"
                     : result == E_OUTOFMEMORY ? "out of memory"
                                               : "the picture cannot be written";
  say(shot->program, what, path, result);
  return SUCCEEDED(result) ? 0 : 1;
}

// Closes the handles of the writers that have ended.
void forget_finished_writers() {
  std::vector<HANDLE> running;
  for (HANDLE writer : writers) {
    if (WaitForSingleObject(writer, 0) == WAIT_OBJECT_0) {
      CloseHandle(writer);
    } else {
      running.push_back(writer);
    }
  }
  writers.swap(running);
}

}  // namespace

void start_screenshot(const char* program, std::uint64_t frame, const FrameBuffer& screen, const PaletteDac& dac,
                      bool exact, const PictureRect& shown) {
  forget_finished_writers();
  auto* shot = new (std::nothrow) Shot{};
  HANDLE writer = nullptr;
  if (shot != nullptr) {
    std::snprintf(shot->program, sizeof shot->program, "%s", program);
    shot->frame = frame;
    std::memcpy(shot->pixels, screen, sizeof shot->pixels);
    shot->palette = widen_palette(dac.components);
    shot->kind = exact ? ScreenshotKind::kExactFrame : ScreenshotKind::kPicture;
    shot->size = screenshot_picture_size(shown);
    writer = CreateThread(nullptr, 0, write_shot, shot, 0, nullptr);
  }
  if (writer == nullptr) {
    delete shot;
    char line[160];
    std::snprintf(line, sizeof line, "%s: cannot save a screenshot now: out of memory\n", program);
    write_console(STD_ERROR_HANDLE, line);
    return;
  }
  writers.push_back(writer);
}

void wait_for_screenshots() {
  for (HANDLE writer : writers) {
    WaitForSingleObject(writer, INFINITE);
    CloseHandle(writer);
  }
  writers.clear();
}
