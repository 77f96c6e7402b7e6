#pragma once
// The cipher that keeps the remembered user name and password out of plain
// sight in system.ini: DES in electronic-codebook mode over the text's GB18030
// bytes, written as upper-case hexadecimal.

#include <array>
#include <cstdint>
#include <string>
#include <string_view>

namespace norix {

class TCredentialCipher {
public:
    using TBlock = std::array<uint8_t, 8>;

    /// The key text both sides of the login use.
    static constexpr std::string_view kKeyText = "KOPLU";

    /// Enciphers the GB18030 bytes of UTF-8 `plain`, zero-filled to whole blocks
    /// (the empty text makes one block); 16 hexadecimal digits per block.
    static std::string Encrypt(std::string_view plain, std::string_view keyText);
    /// Reverses Encrypt; the result ends before the first zero byte and is UTF-8.
    /// Empty when `cipher` is empty or holds a character that is not a hexadecimal digit.
    static std::string Decrypt(std::string_view cipher, std::string_view keyText);

    /// The mark in front of a value kept enciphered where older versions kept it plain.
    static constexpr std::string_view kMark = "{DES}";
    /// kMark + Encrypt(plain); the empty text stays empty, as there is nothing to hide.
    static std::string Seal(std::string_view plain, std::string_view keyText);
    /// The plain text of a sealed value; a value without the mark is returned as it
    /// stands, so that plain values written by older versions still read.
    static std::string Unseal(std::string_view stored, std::string_view keyText);

    /// The 8-byte DES key of a key text: byte i of the text is added to key byte (i + 1) mod 8.
    static TBlock DeriveKey(std::string_view keyText);
    /// One DES (FIPS 46-3) block under `key`; parity bits of the key are ignored.
    static TBlock DesEncryptBlock(const TBlock& key, const TBlock& block);
    static TBlock DesDecryptBlock(const TBlock& key, const TBlock& block);
};

} // namespace norix
