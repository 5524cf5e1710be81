#pragma once

// The proxies of a type's model levels: for every proxy of a loaded level one record with the
// object shown there (made from the proxy's own type when the type bank has one, else from the
// proxy's model alone), placed at the proxy's transform. Records keep the level's proxy order,
// also for a proxy whose object could not be made (a null object), so that indices still match.
//
// The objects are made through two hooks that the libraries above install: the type bank's
// object of a class made with a model (the default asks the installed type lookup for the type
// and lets it create its object), and the landscape's map object of a model (the default is a
// plain object).
//
// Main thread only.

#include "core/containers/ref_count.hpp"
#include "core/math/matrix4p.hpp"
#include "core/strings/rstring.hpp"
#include "core/strings/rstring_pool.hpp"

class LODShape;
class Object;

class ProxyObjectTyped : public RefCount {
public:
  Ref<Object> object;   // null when neither a type nor a model gave one
  RStringPooled name;   // the proxy's model name as the level stores it
  Matrix4P invTransform;  // the object's inverse transform after placement
  int32_t id = -1;
  int32_t selection = -1;
};

// "Proxy" followed by the text after the last backslash of a proxy's model name.
RStringCT ProxyClassName(const char* proxyName);

// Whether proxies are made through the type bank (the default; the model viewer turns it off and
// then only the proxies' models are used).
// The object a proxy of that model name shows, made as a type's proxy list makes it (the type
// bank's object of the proxy's class, else a map object of its model); null when neither exists.
// For holders of proxy lists that are not types (a soldier's head).
Ref<Object> MakeProxyObjectFor(const char* proxyName);

bool ProxiesThroughTypeBank();
void SetProxiesThroughTypeBank(bool on);

// The type bank's object of a proxy class with the model path; null when the bank has no type.
using ProxyObjectMaker = Object* (*)(const char* className, const char* modelPath);
// A map object of a model (no object number, no id).
using MapObjectMaker = Object* (*)(LODShape* shape);
// Install a hook (null restores the default); the previous one.
ProxyObjectMaker SetProxyObjectMaker(ProxyObjectMaker maker);
MapObjectMaker SetMapObjectMaker(MapObjectMaker maker);
