"""HTTP/2 for the portal double: one TLS connection on which the client chose h2, each of its
streams answered by the double's HTTP/1.1 page logic (Debian's python3-h2)."""

import os
import select
import socket
import struct
import threading

import h2.config
import h2.connection
import h2.events
import h2.exceptions

# Hop-by-hop headers of an HTTP/1.1 answer that HTTP/2 forbids.
HOP_BY_HOP = {"connection", "keep-alive", "proxy-connection", "transfer-encoding", "upgrade"}


def request_bytes(headers, body):
    """The stream's request as HTTP/1.1 bytes, which the page logic reads."""
    pseudo = {name: value for name, value in headers if name.startswith(":")}
    lines = [f"{pseudo[':method']} {pseudo[':path']} HTTP/1.1",
             f"Host: {pseudo.get(':authority', '')}"]
    lines += [f"{name}: {value}" for name, value in headers
              if not name.startswith(":") and name not in ("host", "content-length")]
    lines.append(f"Content-Length: {len(body)}")
    return ("\r\n".join(lines) + "\r\n\r\n").encode("utf-8") + bytes(body)


def answer_parts(raw):
    """(status, headers, body) of an HTTP/1.1 answer, in HTTP/2's form."""
    head, _, body = raw.partition(b"\r\n\r\n")
    lines = head.decode("utf-8").split("\r\n")
    status = lines[0].split()[1]
    headers = [(":status", status)]
    for line in lines[1:]:
        name, _, value = line.partition(":")
        if name.strip().lower() not in HOP_BY_HOP:
            headers.append((name.strip().lower(), value.strip()))
    return headers, body


class H2Connection:
    """Serves one connection until it ends. answer(raw_request) runs on a thread of its own for
    each stream and returns (raw HTTP/1.1 answer, None), or (None, "reset" | "close") when the
    whole connection is to end without an answer, as when a load balancer in front drops it."""

    def __init__(self, connection, answer):
        self.connection = connection
        self.answer = answer
        self.h2 = h2.connection.H2Connection(
            h2.config.H2Configuration(client_side=False, header_encoding="utf-8"))
        # One lock for the protocol state and the socket's writes; the condition wakes senders
        # that wait for the client's flow-control window.
        self.lock = threading.Condition()
        self.streams = {}
        self.failure = None
        self.dead = False
        self.wake_read, self.wake_write = os.pipe()

    def serve(self):
        try:
            with self.lock:
                self.h2.initiate_connection()
                self.flush()
            while not self.dead:
                if not self.connection.pending():
                    readable, _, _ = select.select([self.connection, self.wake_read], [], [])
                    if self.wake_read in readable:
                        self.end(self.failure)
                        return
                data = self.connection.recv(65536)
                if not data:
                    return
                with self.lock:
                    self.receive(data)
                    self.flush()
        except (OSError, h2.exceptions.ProtocolError):
            return
        finally:
            with self.lock:
                self.dead = True
                self.lock.notify_all()
            os.close(self.wake_read)
            os.close(self.wake_write)

    def receive(self, data):
        for event in self.h2.receive_data(data):
            if isinstance(event, h2.events.RequestReceived):
                self.streams[event.stream_id] = (event.headers, bytearray())
            elif isinstance(event, h2.events.DataReceived):
                self.streams[event.stream_id][1].extend(event.data)
                self.h2.acknowledge_received_data(event.flow_controlled_length, event.stream_id)
            elif isinstance(event, h2.events.StreamEnded):
                headers, body = self.streams.pop(event.stream_id)
                threading.Thread(target=self.answer_stream, daemon=True,
                                 args=(event.stream_id, request_bytes(headers, body))).start()
            elif isinstance(event, h2.events.StreamReset):
                self.streams.pop(event.stream_id, None)
            elif isinstance(event, h2.events.ConnectionTerminated):
                self.dead = True
        self.lock.notify_all()

    def flush(self):
        out = self.h2.data_to_send()
        if out:
            self.connection.sendall(out)

    def answer_stream(self, stream_id, raw):
        response, failure = self.answer(raw)
        if failure:
            with self.lock:
                if not self.dead:
                    self.failure = failure
                    os.write(self.wake_write, b"!")
            return
        headers, body = answer_parts(response)
        try:
            with self.lock:
                if self.dead:
                    return
                self.h2.send_headers(stream_id, headers, end_stream=not body)
                self.flush()
                while body:
                    window = min(self.h2.local_flow_control_window(stream_id),
                                 self.h2.max_outbound_frame_size)
                    if window <= 0:
                        self.lock.wait(1)
                        if self.dead:
                            return
                        continue
                    chunk, body = body[:window], body[window:]
                    self.h2.send_data(stream_id, chunk, end_stream=not body)
                    self.flush()
        except (OSError, h2.exceptions.ProtocolError, h2.exceptions.StreamClosedError):
            pass

    def end(self, how):
        """Ends the connection with no answer: a TCP reset, or TLS's close_notify and a FIN."""
        with self.lock:
            self.dead = True
            self.lock.notify_all()
            end_without_answer(self.connection, how)


def end_without_answer(connection, how):
    """A reset: RST once the socket is closed. A close: close_notify, then FIN, no answer."""
    if how == "reset":
        connection.setsockopt(socket.SOL_SOCKET, socket.SO_LINGER, struct.pack("ii", 1, 0))
        return
    connection.settimeout(0.3)
    try:
        # Sends close_notify; the client's own may not come, which the timeout covers.
        connection.unwrap()
    except (OSError, ValueError):
        pass
    try:
        connection.shutdown(socket.SHUT_RDWR)
    except OSError:
        pass
