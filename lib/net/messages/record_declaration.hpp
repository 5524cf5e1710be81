#pragma once

// Declaring the items of a record type and binding each to its field in one step: the message
// catalogue's format tables use it (session_message_records.cpp, game_message_records.cpp).
//
// Internal to the catalogue's sources.

#include <cstdint>

#include "core/containers/auto_array.hpp"
#include "core/containers/ref_count.hpp"
#include "core/math/matrix3.hpp"
#include "core/math/vector3.hpp"
#include "core/strings/rstring.hpp"
#include "net/messages/network_message_format.hpp"

namespace record_declaration {

template <class R>
struct Declare {
  NetworkMessageFormatBase& f;

  template <class F>
  Declare& Bind(const char* name, F R::*field) {
    f.BindItemOffset(name, MessageFieldOffset(field));
    return *this;
  }
  Declare& Int(const char* name, int32_t R::*field, NetworkCompression c = NCTNone, int32_t def = 0,
               int errorKind = 0, float errorCoefficient = 0.0f) {
    f.AddInt(name, NDTInteger, c, def, "", errorKind, errorCoefficient);
    return Bind(name, field);
  }
  Declare& Time(const char* name, int32_t R::*field, int32_t def) {
    f.AddInt(name, NDTTime, NCTNone, def, "", 0, 0.0f);
    return Bind(name, field);
  }
  Declare& Int64(const char* name, int64_t R::*field) {
    f.AddInt64(name, NDTInt64, NCTNone, 0, "", 0, 0.0f);
    return Bind(name, field);
  }
  Declare& Float(const char* name, float R::*field, float def = 0.0f, NetworkCompression c = NCTNone) {
    f.AddFloat(name, NDTFloat, c, def, "", 0, 0.0f);
    return Bind(name, field);
  }
  Declare& Bool(const char* name, bool R::*field, bool def = false) {
    f.AddBool(name, NDTBool, NCTNone, def, "", 0, 0.0f);
    return Bind(name, field);
  }
  Declare& String(const char* name, RStringCT R::*field, NetworkCompression c = NCTNone) {
    f.AddString(name, NDTString, c, "", "", 0, 0.0f);
    return Bind(name, field);
  }
  Declare& Localized(const char* name, NetworkLocalizedString R::*field) {
    f.AddString(name, NDTLocalizedString, NCTNone, "", "", 0, 0.0f);
    return Bind(name, field);
  }
  Declare& Vector(const char* name, Vector3 R::*field, NetworkCompression c, const Vector3& def, int errorKind = 0,
                  float errorCoefficient = 0.0f) {
    f.AddVector3(name, NDTVector, c, def, "", errorKind, errorCoefficient);
    return Bind(name, field);
  }
  Declare& Matrix(const char* name, Matrix3 R::*field, const Matrix3& def) {
    f.AddMatrix(name, NDTMatrix, NCTNone, def, "", 0, 0.0f);
    return Bind(name, field);
  }
  Declare& Id(const char* name, NetworkIdField R::*field) {
    f.AddNetworkId(name, NDTNetworkId, NCTNone, 0, 0, "", 0, 0.0f);
    return Bind(name, field);
  }
  // Arrays: the data type, its compression and the field.
  template <class F>
  Declare& Array(const char* name, NetworkDataType type, F R::*field, NetworkCompression c = NCTNone) {
    f.Add(name, type, c, "", 0, 0.0f);
    return Bind(name, field);
  }
  // Nested messages of one type: one always present, one that may be absent, or an array.
  Declare& Message(const char* name, int32_t nestedType, Ref<NetworkMessage> R::*field) {
    f.AddRef(name, NDTMessage, nestedType, "", 0, 0.0f);
    return Bind(name, field);
  }
  Declare& OptionalMessage(const char* name, int32_t nestedType, Ref<NetworkMessage> R::*field) {
    f.AddRef(name, NDTOptionalMessage, nestedType, "", 0, 0.0f);
    return Bind(name, field);
  }
  Declare& Messages(const char* name, int32_t nestedType, AutoArray<Ref<NetworkMessage>> R::*field) {
    f.AddRef(name, NDTMessageArray, nestedType, "", 0, 0.0f);
    return Bind(name, field);
  }
};

template <class R>
Declare<R> For(NetworkMessageFormatBase& format) {
  return Declare<R>{format};
}

constexpr NetworkCompression U = NCTSmallUnsigned;
constexpr NetworkCompression S = NCTSmallSigned;

}  // namespace record_declaration
