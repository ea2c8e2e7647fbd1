// UARTs mapped to host endpoints: a pseudo-terminal or a TCP port on 127.0.0.1.
#include "platform/uart.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <deque>
#include <vector>

#include "platform/machine.h"

namespace {

// One COM port and its host endpoint. A port that is present uses either pty_fd or listen_fd with
// its clients, and -1 marks a descriptor that is not open. Bytes from the host wait in rx until
// the program reads the data register; bytes from several TCP clients share that one queue.
struct Uart {
    bool present = false;
    uint8_t lcr = 0, mcr = 0, ier = 0, scratch = 0;
    // 115200 / 12 = 9600 baud on a PC UART. The value is only stored: no byte here is paced by it.
    uint16_t divisor = 12;
    int pty_fd = -1;
    int listen_fd = -1;
    std::vector<int> clients;
    std::deque<uint8_t> rx;
    std::string name;
};

Uart g_uart[4];

// Assigning a fresh Uart also clears present and the queue, so the port answers no address until
// an open function succeeds. The descriptors must be closed first, because the assignment forgets
// them.
void close_endpoints(Uart& u) {
    if (u.pty_fd >= 0) close(u.pty_fd);
    if (u.listen_fd >= 0) close(u.listen_fd);
    for (int fd : u.clients) close(fd);
    u = Uart{};
}

// O_NONBLOCK keeps an idle or full terminal from stalling the machine, and O_NOCTTY keeps it from
// becoming the process's controlling terminal. On failure present stays false, so the port is
// simply absent.
void open_pty(Uart& u, int com) {
    int fd = posix_openpt(O_RDWR | O_NOCTTY | O_NONBLOCK);
    if (fd < 0 || grantpt(fd) != 0 || unlockpt(fd) != 0) {
        if (fd >= 0) close(fd);
        std::fprintf(stderr, "zarvok: COM%d: no pseudo-terminal available\n", com + 1);
        return;
    }
    u.pty_fd = fd;
    // ptsname may reuse its buffer on the next call, so the name is copied into the string.
    u.name = ptsname(fd);
    u.present = true;
    std::fprintf(stderr, "zarvok: COM%d is %s\n", com + 1, u.name.c_str());
}

void open_tcp(Uart& u, int com, int port) {
    int fd = socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK, 0);
    int one = 1;
    // Lets a new run bind the same port while connections of an earlier one are still timing out.
    setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_port = htons(static_cast<uint16_t>(port));
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (fd < 0 || bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0 || listen(fd, 4) != 0) {
        if (fd >= 0) close(fd);
        std::fprintf(stderr, "zarvok: COM%d: cannot listen on 127.0.0.1:%d\n", com + 1, port);
        return;
    }
    u.listen_fd = fd;
    u.name = "127.0.0.1:" + std::to_string(port);
    u.present = true;
}

// Connections are taken only when a byte is sent or received is polled. The listener does not
// block, so the loop ends as soon as no connection is waiting.
void accept_clients(Uart& u) {
    if (u.listen_fd < 0) return;
    for (;;) {
        int fd = accept4(u.listen_fd, nullptr, nullptr, SOCK_NONBLOCK);
        if (fd < 0) break;
        u.clients.push_back(fd);
    }
}

void send_byte(Uart& u, uint8_t b) {
    if (u.pty_fd >= 0) {
        if (write(u.pty_fd, &b, 1) < 0) {
            // Nobody reads the terminal: the byte is lost, as on an unplugged line.
        }
        return;
    }
    accept_clients(u);
    // The index moves on only when the client is kept, since erase shifts the next one into its
    // place. EAGAIN means a full buffer: that client misses the byte but stays connected.
    // MSG_NOSIGNAL turns a broken connection into an error result instead of SIGPIPE.
    for (size_t i = 0; i < u.clients.size();) {
        if (send(u.clients[i], &b, 1, MSG_NOSIGNAL | MSG_DONTWAIT) < 0 && errno != EAGAIN) {
            close(u.clients[i]);
            u.clients.erase(u.clients.begin() + static_cast<long>(i));
        } else {
            ++i;
        }
    }
}

// Takes at most 64 bytes from each source per call; the rest waits in the host's buffers. A result
// of 0 or -1 adds nothing to the queue.
void poll_receive(Uart& u) {
    uint8_t buf[64];
    if (u.pty_fd >= 0) {
        ssize_t n = read(u.pty_fd, buf, sizeof buf);
        for (ssize_t i = 0; i < n; ++i) u.rx.push_back(buf[i]);
        return;
    }
    accept_clients(u);
    for (int fd : u.clients) {
        ssize_t n = recv(fd, buf, sizeof buf, MSG_DONTWAIT);
        for (ssize_t i = 0; i < n; ++i) u.rx.push_back(buf[i]);
    }
}

int com_of(uint16_t port) {
    for (int i = 0; i < 4; ++i) {
        if (g_uart[i].present && port >= kComBase[i] && port < kComBase[i] + 8) return i;
    }
    return -1;
}

}  // namespace

void uart_reset() {
    for (int i = 0; i < 4; ++i) {
        close_endpoints(g_uart[i]);
        const std::string& setting = machine_config().com[i];
        if (setting == "pty") open_pty(g_uart[i], i);
        else if (setting.rfind("tcp:", 0) == 0) open_tcp(g_uart[i], i, std::atoi(setting.c_str() + 4));
    }
}

bool uart_owns_port(uint16_t port) { return com_of(port) >= 0; }

// The port must satisfy uart_owns_port, because the result of com_of indexes the array directly.
// The bases are multiples of 8, so the low three bits select the register: 3FDh & 7 = 5, the line
// status.
uint8_t uart_inp(uint16_t port) {
    Uart& u = g_uart[com_of(port)];
    bool dlab = u.lcr & 0x80;
    switch (port & 7) {
        case 0:
            if (dlab) return static_cast<uint8_t>(u.divisor);
            poll_receive(u);
            if (u.rx.empty()) return 0;
            {
                uint8_t b = u.rx.front();
                u.rx.pop_front();
                return b;
            }
        case 1: return dlab ? static_cast<uint8_t>(u.divisor >> 8) : u.ier;
        case 2: return 0x01;  // no interrupt pending
        case 3: return u.lcr;
        case 4: return u.mcr;
        case 5:
            poll_receive(u);
            return static_cast<uint8_t>(0x60 | (u.rx.empty() ? 0 : 1));  // transmitter always ready
        // B0h is DCD (80h), DSR (20h) and CTS (10h); either output line raises all three.
        case 6: return (u.mcr & 3) ? 0xB0 : 0x00;  // CTS, DSR, DCD follow DTR/RTS
        default: return u.scratch;
    }
}

void uart_outp(uint16_t port, uint8_t value) {
    Uart& u = g_uart[com_of(port)];
    bool dlab = u.lcr & 0x80;
    switch (port & 7) {
        case 0:
            // Each half of the divisor is replaced alone: writing 60h over 000Ch gives 0060h at
            // once, before the high byte arrives.
            if (dlab) u.divisor = static_cast<uint16_t>((u.divisor & 0xFF00) | value);
            else send_byte(u, value);
            break;
        case 1:
            if (dlab) u.divisor = static_cast<uint16_t>((u.divisor & 0x00FF) | (value << 8));
            else u.ier = value;
            break;
        case 3: u.lcr = value; break;
        case 4: u.mcr = value; break;
        case 7: u.scratch = value; break;
        default: break;
    }
}

uint16_t uart_divisor(int com) { return com >= 1 && com <= 4 ? g_uart[com - 1].divisor : 0; }
uint8_t uart_line_control(int com) { return com >= 1 && com <= 4 ? g_uart[com - 1].lcr : 0; }
uint8_t uart_modem_control(int com) { return com >= 1 && com <= 4 ? g_uart[com - 1].mcr : 0; }
