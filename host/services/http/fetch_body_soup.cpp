// The response body of the engine's transfers, piece by piece as the page
// asks for it.
#include <libsoup/soup.h>

#include <algorithm>

#include "host/services/http/fetch_engine.h"

namespace nb::http {
namespace {

// Pieces handed to the page: whatever has arrived when the page asks, at
// most this much.
constexpr std::size_t kPieceSize = 64 * 1024;

// The marker goes last, so bytes 7 and 9 become [7, 9, 0], and the reader must drop the final
// element before using the data.
json piece(const std::uint8_t* data, std::size_t length) {
  json bytes = json::array();
  auto& array = bytes.get_ref<json::array_t&>();
  array.reserve(length + 1);
  for (std::size_t i = 0; i < length; ++i) array.emplace_back(data[i]);
  array.emplace_back(0);  // a piece follows
  return bytes;
}

// A lone 1 carries no data; a piece ends in 0 instead, so the last element tells the two apart.
json end_of_body() { return json::array({1}); }

}  // namespace

// Answers a waiting read from what is at hand, or reads the next piece.
void FetchEngine::pump(const TransferPtr& transfer) {
  Transfer& t = *transfer;
  BodyState& body = t.body;
  if (t.read_reply.answered()) return;
  if (body.closed) return t.read_reply.error(std::string(kCanceled));
  if (t.request.local) {
    const auto& bytes = t.request.local->body;
    // A local body of 150,000 bytes goes out as 65,536, 65,536 and 18,928; the read after that
    // gets the end marker. An empty body ends at the first read.
    if (body.local_offset < bytes.size()) {
      std::size_t length = std::min(kPieceSize, bytes.size() - body.local_offset);
      t.read_reply.ok(piece(bytes.data() + body.local_offset, length));
      body.local_offset += length;
      return;
    }
    body.ended = true;
  }
  // Set by on_piece after it had bytes to deliver, so the failure surfaces one read later.
  if (body.failure) return close(t, *body.failure);
  if (body.ended) {
    t.read_reply.ok(end_of_body());
    return close(t, {});
  }
  body.buffer.resize(kPieceSize);
  // Counts calls whose callback has yet to run; the worker waits for zero before it leaves its
  // context.
  ++outstanding_;
  g_input_stream_read_async(
      body.stream.get(), body.buffer.data(), kPieceSize, G_PRIORITY_DEFAULT, t.cancellable.get(),
      +[](GObject* stream, GAsyncResult* result, gpointer data) {
        TransferPtr transfer = release_transfer(data);
        --transfer->engine->outstanding_;
        GError* error = nullptr;
        gssize length = g_input_stream_read_finish(G_INPUT_STREAM(stream), result, &error);
        transfer->engine->on_piece(*transfer, length, error);
        if (error) g_error_free(error);
      },
      hold_transfer(transfer));
}

void FetchEngine::on_piece(Transfer& t, gssize length, const GError* error) {
  // A cancelled read still calls back, by which time the stream has been let go.
  if (t.detached) return;
  BodyState& body = t.body;
  if (error) return close(t, error->message);
  if (length == 0) {
    body.ended = true;
    t.read_reply.ok(end_of_body());
    return close(t, {});
  }
  // Whatever else has already arrived goes in the same piece.
  auto size = static_cast<std::size_t>(length);
  auto* pollable = G_IS_POLLABLE_INPUT_STREAM(body.stream.get()) ? G_POLLABLE_INPUT_STREAM(body.stream.get()) : nullptr;
  if (pollable && g_pollable_input_stream_can_poll(pollable)) {
    // If the first read brought 1,000 bytes, up to 64,536 more are taken without waiting.
    while (size < kPieceSize) {
      GError* more_error = nullptr;
      gssize more = g_pollable_input_stream_read_nonblocking(pollable, body.buffer.data() + size, kPieceSize - size,
                                                             nullptr, &more_error);
      if (more > 0) {
        size += static_cast<std::size_t>(more);
        continue;
      }
      // An end or failure met here is only noted, because the bytes already gathered must be
      // answered first; the next pump reports it.
      if (more == 0) body.ended = true;
      if (more_error) {
        if (!g_error_matches(more_error, G_IO_ERROR, G_IO_ERROR_WOULD_BLOCK)) body.failure = more_error->message;
        g_error_free(more_error);
      }
      break;
    }
  }
  t.read_reply.ok(piece(body.buffer.data(), size));
}

void FetchEngine::close(Transfer& t, const std::string& failure) {
  // Empty means a normal end, where the caller has already answered the read.
  if (!failure.empty()) t.read_reply.error(failure);
  t.body.closed = true;
  handles_.erase_body(t.body_id);
  detach(t);
}

}  // namespace nb::http
