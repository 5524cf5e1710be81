#pragma once

// The safe cast to a crewed vehicle, for code that must not include the transport's header.

class Object;
class Transport;

// The object itself when it is a crewed vehicle (a Transport or one of its kinds), else null;
// null for null.
Transport* DynCastTransport(Object* object);
const Transport* DynCastTransport(const Object* object);
