// Draws every skin bitmap into PNG files and writes the source that compiles them into the
// editor: the build runs it with the folder to write into.
#include <cairo.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "PanelLayout.h"
#include "SkinArt.h"

namespace trelmon {

namespace {

// Cairo's PNG writer calls this once per chunk with the vector passed to
// cairo_surface_write_to_png_stream as closure, so appending in call order leaves the whole PNG
// file in the vector.
cairo_status_t appendToVector(void* closure, const unsigned char* data, unsigned int length) {
    auto* out = static_cast<std::vector<unsigned char>*>(closure);
    out->insert(out->end(), data, data + length);
    return CAIRO_STATUS_SUCCESS;
}

// The assembler reads the path inside a quoted string.
std::string quotedForAssembler(const std::string& path) {
    // Puts a backslash before each quote and backslash, so a\b comes out as a\\b.
    std::string out;
    for (char c : path) {
        if (c == '"' || c == '\\') out += '\\';
        out += c;
    }
    return out;
}

}  // namespace

}  // namespace trelmon

int main(int argc, char** argv) {
    using namespace trelmon;
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s output-folder\n", argv[0]);
        return 2;
    }
    namespace fs = std::filesystem;
    // Made absolute because the PNG paths written into the generated source must not depend on the
    // folder the compiler later runs in.
    const fs::path outDir = fs::absolute(argv[1]);
    const fs::path pngDir = outDir / "png";
    std::error_code ec;
    fs::create_directories(pngDir, ec);
    if (ec) {
        std::fprintf(stderr, "cannot create %s: %s\n", pngDir.c_str(), ec.message().c_str());
        return 1;
    }

    struct Written {
        int id;
        std::size_t size;
        std::string path;
    };
    std::vector<Written> written;
    // The surface is destroyed before the status is checked, so it is freed on the error path too.
    for (const auto& info : trelmon::layout::bitmapCatalogue()) {
        cairo_surface_t* surface = trelmon::skins::drawSkinBitmap(info);
        std::vector<unsigned char> png;
        const cairo_status_t status = cairo_surface_write_to_png_stream(surface, appendToVector, &png);
        cairo_surface_destroy(surface);
        if (status != CAIRO_STATUS_SUCCESS) {
            std::fprintf(stderr, "bitmap %d: %s\n", info.id, cairo_status_to_string(status));
            return 1;
        }
        const fs::path path = pngDir / (std::to_string(info.id) + ".png");
        // Rewriting an unchanged picture would only make the build recompile.
        bool same = false;
        // The size is compared first and the bytes only when it matches. On error, file_size with
        // an error code returns -1 and so never matches. `old &&` rejects a short read.
        if (fs::exists(path) && fs::file_size(path, ec) == png.size()) {
            std::ifstream old(path, std::ios::binary);
            std::vector<unsigned char> bytes(png.size());
            old.read(reinterpret_cast<char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
            same = old && bytes == png;
        }
        if (!same) {
            std::ofstream file(path, std::ios::binary | std::ios::trunc);
            file.write(reinterpret_cast<const char*>(png.data()), static_cast<std::streamsize>(png.size()));
            if (!file) {
                std::fprintf(stderr, "cannot write %s\n", path.c_str());
                return 1;
            }
        }
        // Recorded whether or not the file was rewritten, so the generated source lists every
        // catalogue bitmap in catalogue order.
        written.push_back({info.id, png.size(), path.string()});
    }

    std::string source;
    source += "// Written by trelmon-skin-generator: the skin bitmaps as PNG bytes.\n";
    source += "#include <cstddef>\n\n#include \"SkinResources.h\"\n\n";
    // One asm statement puts every PNG into a read-only section, each 16-byte aligned under a
    // global but hidden symbol. .previous returns to the section that was in use before.
    source += "__asm__(\".section .rodata.trelmon_skin_png,\\\"a\\\"\\n\"\n";
    for (const auto& w : written) {
        const std::string symbol = "trelmon_skin_png_" + std::to_string(w.id);
        source += "        \".balign 16\\n.global " + symbol + "\\n.hidden " + symbol + "\\n" + symbol + ":\\n\"\n";
        // Escaped twice: once for the assembler's quoted string, and once more because that text
        // sits inside a C++ string literal. A path a\b is written as a\\\\b, which the compiler
        // turns into a\\b and the assembler into a\b.
        source += "        \".incbin \\\"" + quotedForAssembler(quotedForAssembler(w.path)) + "\\\"\\n\"\n";
    }
    source += "        \".previous\\n\");\n\n";
    // Declares each assembler symbol so the table below can take its address.
    for (const auto& w : written)
        source += "extern \"C\" __attribute__((visibility(\"hidden\"))) const unsigned char trelmon_skin_png_" +
                  std::to_string(w.id) + "[];\n";
    // Each row pairs a bitmap id with its embedded bytes and their exact length. The length is
    // needed because nothing in the section marks where one PNG ends.
    source += "\nnamespace trelmon::skins::detail {\n\nconst SkinPng skinPngTable[] = {\n";
    for (const auto& w : written)
        source += "    {" + std::to_string(w.id) + ", trelmon_skin_png_" + std::to_string(w.id) + ", " +
                  std::to_string(w.size) + "},\n";
    source += "};\nconst std::size_t skinPngCount = " + std::to_string(written.size()) + ";\n\n}  // namespace trelmon::skins::detail\n";

    // Unlike the PNGs, the source is rewritten on every run.
    const fs::path sourcePath = outDir / "SkinResourceData.cpp";
    std::ofstream file(sourcePath, std::ios::trunc);
    file << source;
    if (!file) {
        std::fprintf(stderr, "cannot write %s\n", sourcePath.c_str());
        return 1;
    }
    return 0;
}
