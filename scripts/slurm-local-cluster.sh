#!/usr/bin/env bash
# A one-node Slurm cluster on this machine for tests: munge, slurmctld and
# slurmd started directly (no systemd), configured in a folder of their own on
# ports of their own, so the system's own Slurm configuration is untouched.
#
#   slurm-local-cluster.sh start DIR   prints "export SLURM_CONF=DIR/slurm.conf"
#   slurm-local-cluster.sh stop DIR
#
# Needs root (the daemons and the munge key) and the Debian packages
# slurm-wlm, slurmctld, slurmd and munge.
set -euo pipefail

action=${1:?start or stop}
dir=${2:?a state folder}
mkdir -p "$dir"
dir=$(readlink -f "$dir")
conf=$dir/slurm.conf

stop() {
  for pidfile in "$dir/slurmd.pid" "$dir/slurmctld.pid" "$dir/munged.pid"; do
    [[ -f $pidfile ]] || continue
    pid=$(cat "$pidfile")
    kill "$pid" 2>/dev/null || true
    for _ in $(seq 50); do kill -0 "$pid" 2>/dev/null || break; sleep 0.1; done
    rm -f "$pidfile"
  done
}

if [[ $action == stop ]]; then
  stop
  exit 0
fi
[[ $action == start ]] || { echo "slurm-local-cluster.sh: start or stop" >&2; exit 2; }
[[ $(id -u) == 0 ]] || { echo "slurm-local-cluster.sh: needs root" >&2; exit 2; }

host=$(hostname -s)
cpus=$(nproc)
memory=$(($(awk '/MemTotal/ {print $2}' /proc/meminfo) / 1024 / 2))
mkdir -p "$dir/state" "$dir/spool" "$dir/munge" "$dir/munge-run"

# munge: its own socket and key in DIR (a key made here never leaves it).
key=$dir/munge/munge.key
if [[ ! -f $key ]]; then
  dd if=/dev/urandom of="$key" bs=1024 count=1 status=none
fi
chown -R munge:munge "$dir/munge" "$dir/munge-run"
chmod 700 "$dir/munge"
chmod 400 "$key"
chmod 755 "$dir/munge-run"
socket=$dir/munge-run/munge.socket
runuser -u munge -- /usr/sbin/munged --key-file="$key" --socket="$socket" --pid-file="$dir/munge-run/munged.pid" \
  --log-file="$dir/munge/munged.log" --seed-file="$dir/munge/munged.seed"
cp "$dir/munge-run/munged.pid" "$dir/munged.pid"

cat >"$conf" <<EOF
ClusterName=glyphora-test
SlurmctldHost=$host(127.0.0.1)
SlurmctldPort=16817
SlurmdPort=16818
AuthType=auth/munge
AuthInfo=socket=$socket
CredType=cred/munge
SlurmUser=root
SlurmdUser=root
StateSaveLocation=$dir/state
SlurmdSpoolDir=$dir/spool
SlurmctldPidFile=$dir/slurmctld.pid
SlurmdPidFile=$dir/slurmd.pid
SlurmctldLogFile=$dir/slurmctld.log
SlurmdLogFile=$dir/slurmd.log
ProctrackType=proctrack/linuxproc
TaskPlugin=task/none
MpiDefault=none
SchedulerType=sched/backfill
SelectType=select/cons_tres
SelectTypeParameters=CR_CPU
ReturnToService=2
JobCompType=jobcomp/none
AccountingStorageType=accounting_storage/none
JobAcctGatherType=jobacct_gather/none
SlurmctldTimeout=30
SlurmdTimeout=30
InactiveLimit=0
MinJobAge=30
# Small, so that a test of a few shards crosses it (the default is 1001).
MaxArraySize=${GLYPHORA_TEST_MAX_ARRAY_SIZE:-4}
KillWait=5
NodeName=$host NodeAddr=127.0.0.1 CPUs=$cpus RealMemory=$memory State=UNKNOWN
PartitionName=test Nodes=$host Default=YES MaxTime=INFINITE State=UP
EOF

export SLURM_CONF=$conf
/usr/sbin/slurmctld -f "$conf"
/usr/sbin/slurmd -f "$conf"
# Up when the node takes work.
for _ in $(seq 150); do
  if sinfo -h -o %T 2>/dev/null | grep -qE '^(idle|mixed|allocated)'; then
    echo "export SLURM_CONF=$conf"
    exit 0
  fi
  sleep 0.2
done
echo "slurm-local-cluster.sh: the node did not come up; see $dir/slurmctld.log and $dir/slurmd.log" >&2
tail -5 "$dir/slurmctld.log" "$dir/slurmd.log" >&2 || true
stop
exit 1
