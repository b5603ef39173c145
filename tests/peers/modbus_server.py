"""A Modbus/TCP I/O module (pymodbus) on loopback, with 32 coils of which 0, 2 and 15 are on. Usage: modbus_server.py PORT"""
import asyncio
import sys

from pymodbus.datastore import ModbusSequentialDataBlock, ModbusServerContext, ModbusSlaveContext
from pymodbus.server.async_io import ModbusTcpServer


async def serve(port):
    coils = ModbusSequentialDataBlock(0, [coil in (0, 2, 15) for coil in range(32)])
    context = ModbusServerContext(ModbusSlaveContext(co=coils, zero_mode=True))
    # Started again on the same port, it finds the connections of its last run waiting to time out.
    await ModbusTcpServer(context, address=("127.0.0.1", port), allow_reuse_address=True).serve_forever()


asyncio.run(serve(int(sys.argv[1])))
