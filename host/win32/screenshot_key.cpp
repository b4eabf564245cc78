#include "host/win32/screenshot_key.h"

#include <windows.h>
#include <wincodec.h>

#include <chrono>
#include <cstdio>
#include <mutex>
#include <new>
#include <string>
#include <vector>

#include "host/win32/console_text.h"
#include "host/win32/png_pixel_shape.h"
#include "host/win32/screen_window.h"
#include "picture/screenshot_name.h"
#include "picture/sized_picture.h"

namespace {

std::wstring wide(const std::string& text) {
  const int size = MultiByteToWideChar(CP_UTF8, 0, text.c_str(), -1, nullptr, 0);
  std::wstring converted(size > 0 ? size : 1, L'\0');
  if (size > 0) MultiByteToWideChar(CP_UTF8, 0, text.c_str(), -1, converted.data(), size);
  converted.resize(converted.size() - 1);
  return converted;
}

// The hidden file being written, so that a process ending under the writer can remove it; once
// abandoned, no other is made.
std::mutex hidden_lock;
std::wstring hidden_now;
bool abandoned = false;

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
HRESULT write_exact(IWICImagingFactory* factory, IWICBitmapFrameEncode* frame, const Screenshot& shot) {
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
HRESULT write_picture(IWICBitmapFrameEncode* frame, const Screenshot& shot) {
  const int width = shot.order.size.width, height = shot.order.size.height;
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
HRESULT encode(const Screenshot& shot, IStream* stream) {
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
    result = shot.order.kind == ScreenshotKind::kExactFrame ? write_exact(factory.p, frame.p, shot)
                                                            : write_picture(frame.p, shot);
  if (SUCCEEDED(result)) result = frame->Commit();
  if (SUCCEEDED(result)) result = encoder->Commit();
  return result;
}

// Writes `bytes` to `path`, a new hidden file, shown only once it is whole. Shared for deletion, so
// that abandon can remove it even while it is open.
HRESULT write_file(const std::wstring& path, const std::uint8_t* bytes, std::size_t size) {
  HANDLE file = INVALID_HANDLE_VALUE;
  {
    std::lock_guard<std::mutex> hold(hidden_lock);
    if (abandoned) return E_ABORT;
    hidden_now = path;
    file = CreateFileW(path.c_str(), GENERIC_WRITE, FILE_SHARE_DELETE, nullptr, CREATE_ALWAYS,
                       FILE_ATTRIBUTE_HIDDEN, nullptr);
  }
  if (file == INVALID_HANDLE_VALUE) return HRESULT_FROM_WIN32(GetLastError());
  DWORD written = 0;
  const bool whole = WriteFile(file, bytes, static_cast<DWORD>(size), &written, nullptr) && written == size;
  HRESULT result = whole ? S_OK : HRESULT_FROM_WIN32(GetLastError());
  if (!CloseHandle(file) && SUCCEEDED(result)) result = HRESULT_FROM_WIN32(GetLastError());
  if (SUCCEEDED(result) && !SetFileAttributesW(path.c_str(), FILE_ATTRIBUTE_NORMAL))
    result = HRESULT_FROM_WIN32(GetLastError());
  return result;
}

// The encoded picture as its file holds it.
HRESULT save_encoded(const Screenshot& shot, IStream* stream, const std::wstring& path) {
  HGLOBAL memory = nullptr;
  STATSTG about{};
  HRESULT result = GetHGlobalFromStream(stream, &memory);
  if (SUCCEEDED(result)) result = stream->Stat(&about, STATFLAG_NONAME);
  if (FAILED(result)) return result;
  const auto* png = static_cast<const std::uint8_t*>(GlobalLock(memory));
  if (png == nullptr) return E_OUTOFMEMORY;
  const auto size = static_cast<std::size_t>(about.cbSize.QuadPart);
  if (shot.order.kind == ScreenshotKind::kExactFrame) {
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
HRESULT give_name(const std::wstring& hidden, const std::string& folder, const Screenshot& shot,
                  std::string& path) {
  for (int copy = 1; copy <= kMostScreenshotCopies; ++copy) {
    path = folder + "\\" + screenshot_name(shot.order.program, shot.order.frame, shot.order.kind, copy);
    if (MoveFileExW(hidden.c_str(), wide(path).c_str(), 0))
      return S_OK;  // no replacing: an existing name is taken
    const DWORD error = GetLastError();
    if (error != ERROR_ALREADY_EXISTS && error != ERROR_FILE_EXISTS) return HRESULT_FROM_WIN32(error);
  }
  return HRESULT_FROM_WIN32(ERROR_FILE_EXISTS);
}

// Encoded in memory by the Imaging Component, written hidden beside its name and named once whole,
// so the folder never shows half a picture.
void write_shot(const Screenshot& shot, ScreenshotOutcome& outcome) {
  std::string error;
  const std::string folder = pictures_folder(shot.place, error);
  if (folder.empty()) {
    outcome.line = unsaved_line(shot.order, error);
    return;
  }
  const std::string first_name = screenshot_name(shot.order.program, shot.order.frame, shot.order.kind);
  std::string path = folder + "\\" + first_name;
  const std::wstring hidden = wide(folder + "\\." + first_name + "." + std::to_string(GetCurrentProcessId()) +
                                   ".part");
  HRESULT result = CoInitializeEx(nullptr, COINIT_MULTITHREADED);
  const bool com_started = SUCCEEDED(result);
  if (com_started) {
    IStream* stream = nullptr;
    result = CreateStreamOnHGlobal(nullptr, TRUE, &stream);
    try {
      if (SUCCEEDED(result)) result = encode(shot, stream);
      if (SUCCEEDED(result)) result = save_encoded(shot, stream, hidden);
    } catch (const std::bad_alloc&) {  // the picture's rows: the effect goes on without this file
      result = E_OUTOFMEMORY;
    }
    if (stream != nullptr) stream->Release();
    CoUninitialize();
  }
  if (SUCCEEDED(result)) result = give_name(hidden, folder, shot, path);
  if (FAILED(result)) DeleteFileW(hidden.c_str());
  {
    std::lock_guard<std::mutex> hold(hidden_lock);
    hidden_now.clear();
  }
  if (SUCCEEDED(result)) {
    outcome.saved = true;
    outcome.line = "saved " + path;
    outcome.name = path.substr(folder.size() + 1);
    return;
  }
  char why[96];
  std::snprintf(why, sizeof why, "%s (error 0x%08lx)",
                result == E_OUTOFMEMORY ? "out of memory" : "the picture cannot be written",
                static_cast<unsigned long>(result));
  outcome.line = "cannot save " + path + ": " + why;
}

// Windows forbids control characters in file names, so the line goes out as it is (in UTF-8,
// letters beyond ASCII and all).
void tell(const std::string& program, const std::string& line) {
  write_console(STD_ERROR_HANDLE, (program + ": " + line + "\n").c_str());
}

// The hidden file is marked for deletion: it goes when the writer's handle closes, at the latest
// with the process, and can no longer be named.
void abandon() {
  std::lock_guard<std::mutex> hold(hidden_lock);
  abandoned = true;
  if (!hidden_now.empty()) DeleteFileW(hidden_now.c_str());
}

const ScreenshotWriter kImagingComponentFile{write_shot, tell, abandon};

}  // namespace

void open_screenshot_key(ScreenshotKey& key, const char* program) {
  key.title = ScreenshotTitle{program};
  key.place = pictures_place(nullptr);
}

void press_screenshot_key(const ScreenshotKey& key, bool exact_frame, std::uint64_t frame,
                          const FrameBuffer& screen, const PaletteDac& dac, const PictureRect& shown) {
  const ScreenshotOrder order{key.title.program, frame,
                              exact_frame ? ScreenshotKind::kExactFrame : ScreenshotKind::kPicture,
                              screenshot_picture_size(shown)};
  queue_screenshot(kImagingComponentFile, order, key.place, screen, dac);
}

void show_screenshot_news(ScreenshotKey& key, std::chrono::steady_clock::time_point now) {
  std::string title;
  if (next_screenshot_title(key.title, screen_window_shows_title(), now, title)) set_screen_window_title(title);
}
