// Everything the hub is given by its platform, handed to it as one object.
// The pieces are declared in their own headers; include those you use.
#pragma once

namespace platform {

class Engine;
class Scene;
class Bus;
class Trace;
class Config;
class Strings;
struct PlatformFacts;
class ModuleRegistry;
class HttpClient;
class DocumentStore;
class SecretStore;
class GameHost;
class PhoneBridge;
class ChatService;
class Sound;
class DeviceIdentity;
class ServerClock;
class DeviceClock;

struct Platform {
  Engine& engine;
  Scene& scene;
  Bus& bus;
  Trace& trace;
  Config& config;
  Strings& strings;
  PlatformFacts& facts;
  ModuleRegistry& registry;
  HttpClient& http;
  DocumentStore& store;
  SecretStore& secrets;
  GameHost& host;
  PhoneBridge& bridge;
  ChatService& chat;
  Sound& sound;
  DeviceIdentity& device;
  ServerClock& serverClock;
  DeviceClock& deviceClock;
};

}  // namespace platform
