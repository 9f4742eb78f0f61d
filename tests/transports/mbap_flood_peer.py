"""A MODBUS TCP gateway gone wrong: to each connection it sends one reply
with a stale transaction id again and again, COUNT bytes in all, without
waiting for a request, then keeps the connection open and silent."""
import socket
import sys
import threading

FRAME = bytes.fromhex("ffff000000050103020000")


def flood(connection, count):
    chunk = FRAME * 6000
    sent = 0
    try:
        while sent < count:
            connection.sendall(chunk)
            sent += len(chunk)
        while connection.recv(4096):
            pass
    except OSError:
        pass
    connection.close()


def main():
    count = int(sys.argv[1])
    server = socket.socket()
    server.bind(("127.0.0.1", 0))
    server.listen(4)
    print("READY", server.getsockname()[1], flush=True)
    while True:
        connection, _ = server.accept()
        threading.Thread(target=flood, args=(connection, count), daemon=True).start()


main()
