// The error picture of a decode that ends in an exception no step of it
// handles (out of memory and the like): the exception's text is drawn as
// its characters, a UTF-8 what() converted, not widened byte by byte.
#include "DecodeFormat.h"
#include "ErrorPicture.h"
#include "FailureText.h"

#include <tarnix/Error.h>
#include <tarnix/TextConversion.h>

#include <gtest/gtest.h>

#include <exception>
#include <new>
#include <stdexcept>
#include <string>
#include <vector>

namespace tarnix::codec {
namespace {

// The error picture of `message` in a 24-bit bottom-up picture wide enough
// for the line.
std::vector<uint8_t> Picture(const std::wstring& message)
{
    TOutputLayout layout;
    layout.Width = 480;
    layout.Height = 24;
    layout.BitCount = 24;
    layout.TopDown = false;
    layout.Stride = uint32_t(RgbStride(layout.Width, 24));
    layout.Bytes = layout.Stride * uint32_t(layout.Height);
    std::vector<uint8_t> bits(layout.Bytes);
    WriteErrorPicture(message, layout, bits.data());
    return bits;
}

std::wstring TextOf(const std::exception_ptr& error)
{
    return InternalFailureText(error);
}

// What the codec drew before: each byte of the UTF-8 text as a character.
std::wstring ByteByByte(const std::string& utf8)
{
    std::wstring wide;
    for (char c : utf8)
        wide += wchar_t(uint8_t(c));
    return wide;
}

TEST(ErrorPicture, AnUnexpectedFailuresTextIsDrawnAsItsCharacters)
{
    const std::wstring japanese = L"ファイル C:\\映像\\取材.avi は開けません";
    const std::wstring latin = L"Größe überschritten";
    struct Case {
        const char* name;
        std::exception_ptr error;
        std::wstring text;  // what follows "Tarnix Reader Codec: "
    };
    const Case cases[] = {
        {"Japanese in a std::exception", std::make_exception_ptr(std::runtime_error(text::ToUtf8(japanese))), japanese},
        {"accented Latin in a std::exception", std::make_exception_ptr(std::runtime_error(text::ToUtf8(latin))), latin},
        {"Japanese in a tarnix::Error", std::make_exception_ptr(Error(japanese)), japanese},
        {"malformed UTF-8", std::make_exception_ptr(std::runtime_error("a\xff" "b")), L"a\ufffd" L"b"},
        {"out of memory", std::make_exception_ptr(std::bad_alloc()), L"Out of memory"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::wstring expected = L"Tarnix Reader Codec: " + c.text;
        const std::wstring drawn = TextOf(c.error);
        EXPECT_EQ(drawn, expected);
        EXPECT_TRUE(Picture(drawn) == Picture(expected)) << "the picture is not the one of the expected text";
    }
    // The pictures tell the characters apart: the byte-by-byte text of the
    // Japanese line draws another picture.
    EXPECT_FALSE(Picture(L"Tarnix Reader Codec: " + japanese) ==
                 Picture(L"Tarnix Reader Codec: " + ByteByByte(text::ToUtf8(japanese))));
}

} // namespace
} // namespace tarnix::codec
