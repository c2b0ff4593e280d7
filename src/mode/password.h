// Score password: a 16-byte stream (14 payload bytes and their 16-bit sum)
// scrambled and written as 26 characters of a 32-character alphabet, and back.
// Nothing in the game calls it; it proves nothing, so its tables are no secret:
// they are a setting whose default is a generated placeholder.
#pragma once
#include "core/types.h"

enum { PSWD_STREAM_SIZE = 16, PSWD_PAYLOAD_SIZE = 14, PSWD_LENGTH = 26 };

struct PasswordTables {
  char alphabet[33];  // 32 distinct printable characters and a zero
  u8 key[8];          // mixed into every byte by position modulo 8
  i32 shuffle[16];    // a permutation of the 16 byte positions
  u8 mask;            // mixed into every byte first
};
const PasswordTables& password_default_tables();
// Replaces the tables; refused (false) unless the alphabet holds 32 distinct
// printable characters and shuffle is a permutation. Null restores the default.
bool set_password_tables(const PasswordTables* t);

void encode_data_stream(u8* dst, const u8* src);
void decode_data_stream(u8* dst, const u8* src);
// 26 characters and a zero into password (27 bytes).
void convert_stream_to_password(char* password, const u8* stream);
// 0, or -1 on a character outside the alphabet or more than 26 characters;
// the stream is zeroed first, so a short password leaves no stale bytes.
int convert_password_to_stream(u8* stream, const char* password);

// A new password (27 bytes, heap tag "PSWD"), or null without room.
char* generate_password(int pid);
void release_password(char* password);
// 0 when the password reads back to a stream whose sum matches, else -1.
int analize_password(const char* password);
