// The browser's file services, as the program's WebAssembly imports: each
// passes its call on to Module.host, the object that the page's worker
// supplies (web/worker.js), with the runtime's memory and the byte offsets
// of the program's buffers, so that the host copies bytes with no string or
// array made for a call.
mergeInto(LibraryManager.library, {
  sys2txt_host_open_data: function (name) {
    return Module['host'].openData(HEAPU8, name);
  },
  sys2txt_host_read: function (handle, buffer, count) {
    return Module['host'].read(handle, HEAPU8, buffer, count);
  },
  sys2txt_host_close_data: function (handle) {
    Module['host'].closeData(handle);
  },
  sys2txt_host_create_text: function (name) {
    return Module['host'].createText(HEAPU8, name);
  },
  sys2txt_host_write: function (handle, bytes, count) {
    return Module['host'].write(handle, HEAPU8, bytes, count);
  },
  sys2txt_host_close_text: function (handle) {
    return Module['host'].closeText(handle);
  },
  sys2txt_host_write_error: function (bytes, count) {
    Module['host'].writeError(HEAPU8, bytes, count);
  },
});
